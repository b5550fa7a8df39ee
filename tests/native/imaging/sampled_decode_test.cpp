// The block-skipping hooks of the streaming load, on the JPEG library this build links: where the build has them
// (TAVIREL_JPEG_HOOKS), they must be taken, since they are worth a tenth to a half of a baseline load, and a guard
// that turned them off would go unnoticed while every picture stayed right. Likewise the layouts read as raw data.
#include "imaging/raw_decode.h"
#include "imaging/sampling.h"
#include "jpeg_internals/block_skipping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/jpeg_fixture.h"

#if !defined(_WIN32)
#include <dlfcn.h>

#include <cstdlib>
#include <string>
#endif

namespace {

// A decompressor over file, with the library's standard error manager, its header read.
void ReadHeader(jpeg_decompress_struct& cinfo, jpeg_error_mgr& errors, const std::vector<std::uint8_t>& file) {
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
}

// The picture's grey rows as the library gives them, with the hook set to sample only pixel (0, 0) when skip is
// true; skipping says how SkipUnsampledBlocks took the decoder.
std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& file,
                                 int side,
                                 bool skip,
                                 jpeg_internals::BlockSkipping& skipping,
                                 int sampled_side = 1,
                                 bool* huffman_decode = nullptr,
                                 bool* progressive_decode = nullptr) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    ReadHeader(cinfo, errors, file);
    // Skipping, a file of several scans has them read as the streaming load reads them.
    const bool buffered = skip && jpeg_internals::RequestBufferedScans(&cinfo);
    jpeg_start_decompress(&cinfo);
    // sampled_side lines of as many elements: with 1, stored pixel (0, 0). The hook reads only the axes.
    const sampled_decode::SampledAxis axis(side, sampled_side, false);
    const sampled_decode::Sampling sampling{axis, axis, nullptr, 0, 0};
    if (buffered) {
        EXPECT_TRUE(jpeg_internals::ReadAllScans(&cinfo, sampling));
    }
    skipping = skip ? jpeg_internals::SkipUnsampledBlocks(&cinfo, sampling) : jpeg_internals::BlockSkipping::None;
    if (huffman_decode)
        *huffman_decode = jpeg_internals::DecodesWithHuffmanDecode(&cinfo);
    if (progressive_decode)
        *progressive_decode = jpeg_internals::DecodedScansWithProgressiveDecode(&cinfo);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * side;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    if (buffered)
        jpeg_finish_output(&cinfo);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// Skips a test of the hooks in a build without them; a build that has them must run them.
#define SKIP_WITHOUT_HOOKS()                                                           \
    do {                                                                               \
        if (!jpeg_internals::HooksBuiltIn())                                           \
            GTEST_SKIP() << "this build has no hooks: the library's full decode runs"; \
    } while (false)

TEST(SampledDecode, TheHooksAreBuiltWhereTheBuildAsksForThem) {
#if defined(TAVIREL_JPEG_HOOKS)
    EXPECT_TRUE(jpeg_internals::HooksBuiltIn()) << "the guard shut the hooks out of a build that links their library";
#else
    EXPECT_FALSE(jpeg_internals::HooksBuiltIn()) << "hooks built where the library is not linked in";
#endif
}

#if !defined(_WIN32)
TEST(SampledDecode, RunsOnTheLibraryTheSuiteNames) {
    // scripts/test.sh's compatibility suites name the library file each should run on (a build linked to one
    // shared library and run with another in its place), so that a suite cannot pass on the wrong one.
    const char* expected = std::getenv("TAVIREL_EXPECT_JPEG_LIBRARY");
    if (!expected)
        GTEST_SKIP() << "TAVIREL_EXPECT_JPEG_LIBRARY not set";
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&jpeg_read_header), &info), 0);
    const std::string loaded = info.dli_fname ? info.dli_fname : "";
    EXPECT_EQ(loaded.rfind(expected, 0), 0u) << "jpeg_read_header comes from " << loaded;
}
#endif

TEST(SampledDecode, TheInverseDctHookIsTakenOnThisLibrary) {
    SKIP_WITHOUT_HOOKS();
    constexpr int kSide = 128;
    struct Case {
        const char* name;
        bool progressive;
        int restart_rows;
        bool cut;  // after its first scans
        jpeg_internals::BlockSkipping expected;
        bool huffman_decode;
        bool progressive_decode;
    };
    // A single scan is decoded by huffman_decode, past its unneeded blocks; of a file of several scans only the
    // needed blocks are kept, the scans decoded by progressive_decode. When its scans stop before all its
    // coefficients are known, the library's block smoothing reads the blocks around each, which get back into its
    // buffer, and only their inverse DCT is left out.
    const Case cases[] = {
        {"baseline", false, 0, false, jpeg_internals::BlockSkipping::Decode, true, false},
        {"baseline with restart markers", false, 3, false, jpeg_internals::BlockSkipping::Decode, true, false},
        {"progressive", true, 0, false, jpeg_internals::BlockSkipping::KeptBlocks, false, true},
        {"progressive with restart markers", true, 3, false, jpeg_internals::BlockSkipping::KeptBlocks, false, true},
        {"progressive, cut", true, 0, true, jpeg_internals::BlockSkipping::InverseDct, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::JpegCoding coding;
        coding.progressive = c.progressive;
        coding.restart_rows = c.restart_rows;
        std::vector<std::uint8_t> file = testing_support::EncodeJpeg(
            kSide, kSide, 1,
            [](int x, int y, std::uint8_t* out) { out[0] = static_cast<std::uint8_t>((x * 7 + y * 13) & 0xFF); },
            coding);
        if (c.cut)
            file.resize(file.size() / 2);
        jpeg_internals::BlockSkipping skipping = jpeg_internals::BlockSkipping::None;
        const std::vector<std::uint8_t> whole = Decode(file, kSide, false, skipping);
        bool huffman_decode = false;
        bool progressive_decode = false;
        const std::vector<std::uint8_t> sampled =
            Decode(file, kSide, true, skipping, 1, &huffman_decode, &progressive_decode);
        ASSERT_EQ(skipping, c.expected)
            << "SkipUnsampledBlocks took this library's decoder otherwise: the streaming load does more blocks";
        EXPECT_EQ(huffman_decode, c.huffman_decode);
        EXPECT_EQ(progressive_decode, c.progressive_decode);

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

TEST(SampledDecode, FlatBlocksComeOutAsTheLibrarysInverseDctMakesThem) {
    // Blocks of one level each, from black to white, under a faint chequer that the quantization drops, so that
    // their DC values fall halfway between two levels, where the rounding of a flat block's samples shows; next to
    // them blocks with full detail. Every pixel sampled, at fine and coarse quantizations.
    SKIP_WITHOUT_HOOKS();
    constexpr int kSide = 128;
    for (const int quality : {100, 95, 90, 85, 50, 20}) {
        SCOPED_TRACE(quality);
        const std::vector<std::uint8_t> file = testing_support::EncodeJpeg(
            kSide, kSide, 1,
            [](int x, int y, std::uint8_t* out) {
                const int block = y / 8 * (kSide / 8) + x / 8;
                const int level = block * 253 / (kSide / 8 * kSide / 8 - 1);
                const int faint = (x + y) % 2;
                out[0] = block % 7 == 6 ? static_cast<std::uint8_t>((x * 37 + y * 11) & 0xFF)
                                        : static_cast<std::uint8_t>(level + faint);
            },
            quality);
        jpeg_internals::BlockSkipping skipping = jpeg_internals::BlockSkipping::None;
        const std::vector<std::uint8_t> whole = Decode(file, kSide, false, skipping);
        const std::vector<std::uint8_t> sampled = Decode(file, kSide, true, skipping, kSide);
        ASSERT_EQ(skipping, jpeg_internals::BlockSkipping::Decode);
        EXPECT_EQ(sampled, whole);
    }
}

TEST(SampledDecode, RawDataIsReadForTheLayoutsUpsampledHere) {
    struct Case {
        const char* name;
        int width, height;
        int components;
        int h_sampling, v_sampling;
        bool progressive;
        bool raw;
    };
    // Where the library upsamples chroma of two samples or fewer across (or rows, at 4:2:0) by plain replication,
    // its own output is kept; a progressive file other than 4:2:0 skips its unsampled rows more cheaply than it
    // would read them as raw data.
    const Case cases[] = {
        {"4:2:0", 64, 48, 3, 2, 2, false, true},
        {"4:2:2", 64, 48, 3, 2, 1, false, true},
        {"4:4:4", 64, 48, 3, 1, 1, false, true},
        {"progressive 4:2:0", 64, 48, 3, 2, 2, true, true},
        {"progressive 4:2:2", 64, 48, 3, 2, 1, true, false},
        {"progressive 4:4:4", 64, 48, 3, 1, 1, true, false},
        {"4:2:2, three chroma samples across", 5, 2, 3, 2, 1, false, true},
        {"4:2:2, two chroma samples across", 4, 48, 3, 2, 1, false, false},
        {"4:2:0, two chroma rows", 64, 4, 3, 2, 2, false, false},
        {"4:1:1", 64, 48, 3, 4, 1, false, false},
        {"1:2", 64, 48, 3, 1, 2, false, false},
        {"grey", 64, 48, 1, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::JpegCoding coding;
        coding.h_sampling = c.h_sampling;
        coding.v_sampling = c.v_sampling;
        coding.progressive = c.progressive;
        const std::vector<std::uint8_t> file = testing_support::EncodeJpeg(
            c.width, c.height, c.components,
            [&c](int x, int y, std::uint8_t* out) {
                std::fill(out, out + c.components, static_cast<std::uint8_t>(x ^ y));
            },
            coding);
        jpeg_decompress_struct cinfo{};
        jpeg_error_mgr errors{};
        ReadHeader(cinfo, errors, file);
        ASSERT_EQ(cinfo.comp_info[0].h_samp_factor, c.h_sampling);
        ASSERT_EQ(cinfo.comp_info[0].v_samp_factor, c.v_sampling);
        cinfo.out_color_space = JCS_EXT_BGRX;
        EXPECT_EQ(sampled_decode::RequestRawData(&cinfo), c.raw);
        EXPECT_EQ(cinfo.raw_data_out != FALSE, c.raw);
        jpeg_destroy_decompress(&cinfo);
    }
}

}  // namespace
