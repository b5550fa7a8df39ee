// The mirrors of the library's internal structs (src/jpeg_internals/library_layout.h) field by field against the
// real structs of the library source this build's library was made from: same offsets, same sizes. A mirror that
// drifts from the library fails here, before any picture could come out wrong.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>

// The library's internal headers, as its own modules include them.
#define JPEG_INTERNALS
#include <jpeglib.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "jdcoefct.h"
#pragma GCC diagnostic pop
// jdhuff.h is C, whose prototypes still say register, which C++17 has no more.
#define register
#include "jdhuff.h"
#undef register
#include "jdhuff_private.h"

#include "jpeg_internals/library_layout.h"

namespace {

namespace mirror = jpeg_internals;

// A field of the library's struct and its mirror: at the same offset, of the same size.
#define EXPECT_SAME_FIELD(real, real_field, ours, our_field)                                                        \
    do {                                                                                                            \
        EXPECT_EQ(offsetof(real, real_field), offsetof(ours, our_field)) << #our_field;                             \
        EXPECT_EQ(sizeof(std::declval<real&>().real_field), sizeof(std::declval<ours&>().our_field)) << #our_field; \
    } while (false)

TEST(LibraryLayout, TheSourceIsTheLibrarysOwnSeries) {
    // The headers the build compiles with and the source tree compared here must be one release.
    const int number = LIBJPEG_TURBO_VERSION_NUMBER;
    const std::string version = std::to_string(number / 1000000) + "." + std::to_string(number / 1000 % 1000) + "." +
                                std::to_string(number % 1000);
    EXPECT_EQ(version, TAVIREL_JPEG_SOURCE_VERSION);
    EXPECT_TRUE(mirror::kMirrored);
}

#if TAVIREL_JPEG_INTERNALS_MIRRORED

TEST(LibraryLayout, InverseDctModule) {
    EXPECT_EQ(sizeof(jpeg_inverse_dct), sizeof(mirror::InverseDctModule));
    EXPECT_SAME_FIELD(jpeg_inverse_dct, start_pass, mirror::InverseDctModule, start_pass);
    EXPECT_SAME_FIELD(jpeg_inverse_dct, inverse_DCT, mirror::InverseDctModule, inverse_dct);
}

TEST(LibraryLayout, CoefficientController) {
    // The public part, then the first fields of the controller that holds it.
    EXPECT_SAME_FIELD(my_coef_controller, pub.start_input_pass, mirror::CoefficientController, start_input_pass);
    EXPECT_SAME_FIELD(my_coef_controller, pub.consume_data, mirror::CoefficientController, consume_data);
    EXPECT_SAME_FIELD(my_coef_controller, pub.start_output_pass, mirror::CoefficientController, start_output_pass);
    EXPECT_SAME_FIELD(my_coef_controller, pub.decompress_data, mirror::CoefficientController, decompress_data);
    EXPECT_SAME_FIELD(my_coef_controller, pub.coef_arrays, mirror::CoefficientController, coef_arrays);
    EXPECT_SAME_FIELD(my_coef_controller, MCU_ctr, mirror::CoefficientController, MCU_ctr);
    EXPECT_SAME_FIELD(my_coef_controller, MCU_vert_offset, mirror::CoefficientController, MCU_vert_offset);
    EXPECT_SAME_FIELD(my_coef_controller, MCU_rows_per_iMCU_row, mirror::CoefficientController, MCU_rows_per_iMCU_row);
}

TEST(LibraryLayout, DecompressMaster) {
    EXPECT_EQ(sizeof(jpeg_decomp_master), sizeof(mirror::DecompressMaster));
    EXPECT_SAME_FIELD(jpeg_decomp_master, prepare_for_output_pass, mirror::DecompressMaster, prepare_for_output_pass);
    EXPECT_SAME_FIELD(jpeg_decomp_master, finish_output_pass, mirror::DecompressMaster, finish_output_pass);
    EXPECT_SAME_FIELD(jpeg_decomp_master, is_dummy_pass, mirror::DecompressMaster, is_dummy_pass);
    EXPECT_SAME_FIELD(jpeg_decomp_master, first_iMCU_col, mirror::DecompressMaster, first_iMCU_col);
    EXPECT_SAME_FIELD(jpeg_decomp_master, last_iMCU_col, mirror::DecompressMaster, last_iMCU_col);
    EXPECT_SAME_FIELD(jpeg_decomp_master, first_MCU_col, mirror::DecompressMaster, first_MCU_col);
    EXPECT_SAME_FIELD(jpeg_decomp_master, last_MCU_col, mirror::DecompressMaster, last_MCU_col);
    EXPECT_SAME_FIELD(jpeg_decomp_master, jinit_upsampler_no_alloc, mirror::DecompressMaster, jinit_upsampler_no_alloc);
    EXPECT_SAME_FIELD(jpeg_decomp_master, last_good_iMCU_row, mirror::DecompressMaster, last_good_iMCU_row);
}

TEST(LibraryLayout, EntropyDecoder) {
    EXPECT_EQ(sizeof(jpeg_entropy_decoder), sizeof(mirror::EntropyDecoder));
    EXPECT_SAME_FIELD(jpeg_entropy_decoder, start_pass, mirror::EntropyDecoder, start_pass);
    EXPECT_SAME_FIELD(jpeg_entropy_decoder, decode_mcu, mirror::EntropyDecoder, decode_mcu);
    EXPECT_SAME_FIELD(jpeg_entropy_decoder, insufficient_data, mirror::EntropyDecoder, insufficient_data);
}

TEST(LibraryLayout, HuffmanDecoder) {
    EXPECT_EQ(sizeof(bitread_perm_state), sizeof(mirror::BitReaderState));
    EXPECT_SAME_FIELD(bitread_perm_state, get_buffer, mirror::BitReaderState, get_buffer);
    EXPECT_SAME_FIELD(bitread_perm_state, bits_left, mirror::BitReaderState, bits_left);
    EXPECT_SAME_FIELD(huff_entropy_decoder, pub, mirror::HuffmanDecoder, pub);
    EXPECT_SAME_FIELD(huff_entropy_decoder, bitstate, mirror::HuffmanDecoder, bitstate);
    EXPECT_SAME_FIELD(huff_entropy_decoder, saved.last_dc_val, mirror::HuffmanDecoder, last_dc_val);
    EXPECT_SAME_FIELD(huff_entropy_decoder, restarts_to_go, mirror::HuffmanDecoder, restarts_to_go);
}

TEST(LibraryLayout, ProgressiveHuffmanDecoder) {
    EXPECT_SAME_FIELD(phuff_entropy_decoder, pub, mirror::ProgressiveHuffmanDecoder, pub);
    EXPECT_SAME_FIELD(phuff_entropy_decoder, bitstate, mirror::ProgressiveHuffmanDecoder, bitstate);
    EXPECT_SAME_FIELD(phuff_entropy_decoder, saved.EOBRUN, mirror::ProgressiveHuffmanDecoder, EOBRUN);
    EXPECT_SAME_FIELD(phuff_entropy_decoder, saved.last_dc_val, mirror::ProgressiveHuffmanDecoder, last_dc_val);
    EXPECT_SAME_FIELD(phuff_entropy_decoder, restarts_to_go, mirror::ProgressiveHuffmanDecoder, restarts_to_go);
}

TEST(LibraryLayout, InputController) {
    EXPECT_EQ(sizeof(jpeg_input_controller), sizeof(mirror::InputController));
    EXPECT_SAME_FIELD(jpeg_input_controller, consume_input, mirror::InputController, consume_input);
    EXPECT_SAME_FIELD(jpeg_input_controller, reset_input_controller, mirror::InputController, reset_input_controller);
    EXPECT_SAME_FIELD(jpeg_input_controller, start_input_pass, mirror::InputController, start_input_pass);
    EXPECT_SAME_FIELD(jpeg_input_controller, finish_input_pass, mirror::InputController, finish_input_pass);
    EXPECT_SAME_FIELD(jpeg_input_controller, has_multiple_scans, mirror::InputController, has_multiple_scans);
    EXPECT_SAME_FIELD(jpeg_input_controller, eoi_reached, mirror::InputController, eoi_reached);
}

#endif  // TAVIREL_JPEG_INTERNALS_MIRRORED

}  // namespace
