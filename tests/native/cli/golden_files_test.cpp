// The golden files: tavirel-convert on the committed fixtures (tests/fixtures/golden, remade by
// tests/fixtures/make-golden.sh) writes exactly the committed .prc files, byte for byte, photos turned upright by
// their Exif orientation and, with --no-rotate, as stored; PNG and HEIC photos likewise, HEICs turned by their own
// boxes. Every faster load must keep them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/convert_run.h"
#include "support/temp_folder.h"

namespace {

using testing_support::ReadBytes;
using testing_support::ReadLines;

const std::string kGoldenDir = TAVIREL_GOLDEN_DIR;

struct GoldenCase {
    std::string photo;
    std::string prc;
    std::vector<std::string> options;
};

// golden.txt: one case a line, PHOTO PRC OPTIONS..., the options single words.
std::vector<GoldenCase> ReadCases() {
    std::vector<GoldenCase> cases;
    for (const std::string& line : ReadLines(kGoldenDir + "/golden.txt")) {
        std::istringstream words(line);
        GoldenCase c;
        words >> c.photo >> c.prc;
        for (std::string word; words >> word;)
            c.options.push_back(word);
        if (!c.prc.empty())
            cases.push_back(c);
    }
    return cases;
}

TEST(GoldenFiles, TavirelConvertWritesTheCommittedBytes) {
    const std::vector<GoldenCase> cases = ReadCases();
    // Fourteen JPEGs (four of them with an Exif orientation), three PNGs (RGBA, 16-bit, interlaced palette) and two
    // HEICs (turned, mirrored) in three settings each, five of the JPEGs, the turned HEIC and the RGBA PNG in three
    // more (the centred default and the whole photo), and one kept as stored; fewer means the list or its folder
    // went missing.
    ASSERT_GE(cases.size(), 79u) << "golden cases read from " << kGoldenDir;
    testing_support::TempFolder folder;
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.prc);
        const std::vector<std::uint8_t> expected = ReadBytes(kGoldenDir + "/" + c.prc);
        ASSERT_FALSE(expected.empty());
        const std::string output = folder.File(c.prc);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-q", "-o", output, kGoldenDir + "/" + c.photo});
        const testing_support::RunResult run = testing_support::Convert(args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_TRUE(ReadBytes(output) == expected) << "differs from the golden file";
    }
}

}  // namespace
