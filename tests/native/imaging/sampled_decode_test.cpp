// The block-skipping hooks of the streaming load, on the JPEG library this build links: they must be taken, since
// they are worth a tenth to a half of a baseline load, and a library whose internal layout the hooks do not know
// would silently turn them off while every picture stayed right.
#include "imaging/sampled_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/jpeg_fixture.h"

namespace {

// The picture's grey rows as the library gives them, with the hook set to sample only pixel (0, 0) when skip is
// true; skipping says how SkipUnsampledBlocks took the decoder.
std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& file,
                                 int side,
                                 bool skip,
                                 sampled_decode::BlockSkipping& skipping) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // One line of one element: stored pixel (0, 0). The hook reads only the axes.
    const sampled_decode::SampledAxis one(side, 1, false);
    const sampled_decode::Sampling sampling{one, one, nullptr, 0, 0};
    skipping = skip ? sampled_decode::SkipUnsampledBlocks(&cinfo, sampling) : sampled_decode::BlockSkipping::None;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * side;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

TEST(SampledDecode, TheInverseDctHookIsTakenOnThisLibrary) {
    constexpr int kSide = 128;
    struct Case {
        const char* name;
        bool progressive;
        int restart_rows;
        sampled_decode::BlockSkipping expected;
    };
    // A single scan is decoded past its unneeded blocks; a file of several scans, whose blocks all sit in the
    // coefficient buffer, has only their inverse DCT left out.
    const Case cases[] = {
        {"baseline", false, 0, sampled_decode::BlockSkipping::Decode},
        {"baseline with restart markers", false, 3, sampled_decode::BlockSkipping::Decode},
        {"progressive", true, 0, sampled_decode::BlockSkipping::InverseDct},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::JpegCoding coding;
        coding.progressive = c.progressive;
        coding.restart_rows = c.restart_rows;
        const std::vector<std::uint8_t> file = testing_support::EncodeJpeg(
            kSide, kSide, 1,
            [](int x, int y, std::uint8_t* out) { out[0] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF); },
            coding);
        sampled_decode::BlockSkipping skipping = sampled_decode::BlockSkipping::None;
        const std::vector<std::uint8_t> whole = Decode(file, kSide, false, skipping);
        const std::vector<std::uint8_t> sampled = Decode(file, kSide, true, skipping);
        ASSERT_EQ(skipping, c.expected)
            << "SkipUnsampledBlocks took this library's decoder otherwise: the streaming load does more blocks";

        // The sampled pixel's block is the library's own; the last block, which no sample needs, was never
        // transformed and comes out flat grey, where the whole decode has the pattern.
        EXPECT_EQ(sampled[0], whole[0]);
        bool flat = true;
        bool patterned = false;
        for (int y = kSide - 8; y < kSide; ++y) {
            for (int x = kSide - 8; x < kSide; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * kSide + x;
                flat = flat && sampled[at] == 128;
                patterned = patterned || whole[at] != 128;
            }
        }
        EXPECT_TRUE(flat);
        EXPECT_TRUE(patterned);
    }
}

}  // namespace
