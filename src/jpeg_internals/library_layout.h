// The one guard around the JPEG library's insides, and the mirrors of the internal structs the streaming load's
// hooks reach (from libjpeg-turbo 2.1's jpegint.h, jdcoefct.h, jdhuff.c and jdphuff.c), with no definition at all where
// the guard is closed. docs/streaming-load.md says what each is used for and how to bring up another library series.
//
// The guard opens only where both hold:
//   - the build links the library into the program (TAVIREL_JPEG_HOOKS, which CMakeLists.txt defines only then),
//     so the library running in the process is the one whose headers this was compiled with: a shared library
//     of another series put in its place later (libjpeg-turbo 3.x keeps the soname libjpeg.so.62) never meets
//     these mirrors;
//   - those headers are libjpeg-turbo 2.1.x with the libjpeg 6b interface. The 3.0 pre-releases call themselves
//     2.1.90 and later and have 3.0's layout, and the libjpeg 7 and 8 interfaces change jpeg_component_info and
//     the decompressor itself, so all of them stay outside.
// The layout test (tests/native/jpeg_internals) compares every mirror here with the real structs of the library
// source the builds use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#if defined(TAVIREL_JPEG_HOOKS) && TAVIREL_JPEG_HOOKS && defined(LIBJPEG_TURBO_VERSION_NUMBER) && \
    LIBJPEG_TURBO_VERSION_NUMBER >= 2001000 && LIBJPEG_TURBO_VERSION_NUMBER < 2001090 && JPEG_LIB_VERSION == 62
#define TAVIREL_JPEG_INTERNALS_MIRRORED 1
#else
#define TAVIREL_JPEG_INTERNALS_MIRRORED 0
#endif

namespace jpeg_internals {

// Whether the hooks run in this build: the guard above, for code that needs no mirror to ask.
constexpr bool kMirrored = TAVIREL_JPEG_INTERNALS_MIRRORED != 0;

#if TAVIREL_JPEG_INTERNALS_MIRRORED

using InverseDct = void (*)(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY, JDIMENSION);

// struct jpeg_inverse_dct as the library defines it.
struct InverseDctModule {
    void (*start_pass)(j_decompress_ptr);
    InverseDct inverse_dct[MAX_COMPONENTS];
};

// struct jpeg_d_coef_controller, and the first fields of the one-pass controller that holds it (jdcoefct.h):
// where the input side stands in the iMCU row being decoded.
struct CoefficientController {
    void (*start_input_pass)(j_decompress_ptr);
    int (*consume_data)(j_decompress_ptr);
    void (*start_output_pass)(j_decompress_ptr);
    int (*decompress_data)(j_decompress_ptr, JSAMPIMAGE);
    jvirt_barray_ptr* coef_arrays;
    JDIMENSION MCU_ctr;         // the MCUs done of the MCU row
    int MCU_vert_offset;        // the MCU rows done of the iMCU row
    int MCU_rows_per_iMCU_row;  // the MCU rows of this iMCU row
};

// struct jpeg_decomp_master.
struct DecompressMaster {
    void (*prepare_for_output_pass)(j_decompress_ptr);
    void (*finish_output_pass)(j_decompress_ptr);
    boolean is_dummy_pass;
    JDIMENSION first_iMCU_col;
    JDIMENSION last_iMCU_col;
    JDIMENSION first_MCU_col[MAX_COMPONENTS];
    JDIMENSION last_MCU_col[MAX_COMPONENTS];
    boolean jinit_upsampler_no_alloc;
    JDIMENSION last_good_iMCU_row;
};

// struct jpeg_entropy_decoder. decode_mcu stores the coefficients of the MCU's blocks into the (zeroed) blocks
// it is given, or only reads past them given none.
struct EntropyDecoder {
    void (*start_pass)(j_decompress_ptr);
    boolean (*decode_mcu)(j_decompress_ptr, JBLOCKROW*);
    boolean insufficient_data;
};

// The first fields of the sequential Huffman decoder (huff_entropy_decoder of jdhuff.c): the bit buffer and DC
// predictions at the start of the next MCU, and the MCUs left before the next restart marker.
#if defined(__x86_64__) && defined(__ILP32__)
using BitBuffer = unsigned long long;
#elif SIZE_MAX > 0xFFFFFFFFu
using BitBuffer = std::size_t;
#else
using BitBuffer = unsigned long;
#endif
struct BitReaderState {  // bitread_perm_state of jdhuff.h, padded as a struct of its own
    BitBuffer get_buffer;
    int bits_left;
};
struct HuffmanDecoder {
    EntropyDecoder pub;
    BitReaderState bitstate;
    int last_dc_val[MAX_COMPS_IN_SCAN];
    unsigned int restarts_to_go;
};

// The first fields of the progressive Huffman decoder (phuff_entropy_decoder of jdphuff.c): the bit buffer, the
// end-of-band run and DC predictions at the start of the next MCU, and the MCUs left before the next restart
// marker.
struct ProgressiveHuffmanDecoder {
    EntropyDecoder pub;
    BitReaderState bitstate;
    unsigned int EOBRUN;
    int last_dc_val[MAX_COMPS_IN_SCAN];
    unsigned int restarts_to_go;
};

// struct jpeg_input_controller.
struct InputController {
    int (*consume_input)(j_decompress_ptr);
    void (*reset_input_controller)(j_decompress_ptr);
    void (*start_input_pass)(j_decompress_ptr);
    void (*finish_input_pass)(j_decompress_ptr);
    boolean has_multiple_scans;
    boolean eoi_reached;
};

#endif  // TAVIREL_JPEG_INTERNALS_MIRRORED

}  // namespace jpeg_internals
