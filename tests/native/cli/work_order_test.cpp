// The batch's order of work: frame headers read within their bounds whatever the bytes say, and the photo with
// the most work first.
#include "cli/work_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

namespace {

using testing_support::EncodeJpeg;
using testing_support::JpegCoding;

// Reads bytes as a file holds them, counting the reads and the bytes asked for.
struct FakeFile {
    std::vector<std::uint8_t> bytes;
    int reads = 0;
    std::size_t asked = 0;

    HeaderReading Read() {
        return ReadFrameHeader([this](std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
            ++reads;
            asked += count;
            if (offset >= bytes.size())
                return std::size_t{0};
            const std::size_t got = std::min<std::size_t>(count, bytes.size() - offset);
            std::memcpy(buffer, bytes.data() + offset, got);
            return got;
        });
    }
};

std::vector<std::uint8_t> Photo(int width, int height, int components, int h, int v, bool progressive) {
    JpegCoding coding;
    coding.h_sampling = h;
    coding.v_sampling = v;
    coding.progressive = progressive;
    const auto pixels = [components](int x, int y, std::uint8_t* out) {
        std::fill(out, out + components, static_cast<std::uint8_t>(x ^ y));
    };
    return EncodeJpeg(width, height, components, pixels, coding);
}

TEST(WorkOrder, FrameHeadersOfEachLayout) {
    struct Case {
        const char* name;
        int components, h, v;
        bool progressive;
        double samples;
    };
    const Case cases[] = {
        {"baseline 4:2:0", 3, 2, 2, false, 1.5}, {"baseline 4:2:2", 3, 2, 1, false, 2},
        {"baseline 4:4:4", 3, 1, 1, false, 3},   {"progressive 4:2:0", 3, 2, 2, true, 1.5},
        {"progressive grey", 1, 1, 1, true, 1},  {"baseline CMYK", 4, 1, 1, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> photo = Photo(70, 33, c.components, c.h, c.v, c.progressive);
        // Behind long segments too, so that the frame header lies past the first read: twenty 64 KiB pieces of
        // an XMP packet, as some programs write.
        std::vector<std::uint8_t> behind = photo;
        for (int i = 0; i < 20; ++i)
            behind = testing_support::WithApp1(behind, std::vector<std::uint8_t>(65000, 'x'));
        for (const auto& bytes : {photo, behind}) {
            FakeFile file{bytes};
            const HeaderReading header = file.Read();
            EXPECT_TRUE(header.jpeg);
            ASSERT_TRUE(header.layout);
            EXPECT_EQ(header.layout->width, 70u);
            EXPECT_EQ(header.layout->height, 33u);
            EXPECT_EQ(header.layout->samples_per_pixel, c.samples);
            EXPECT_EQ(header.layout->progressive, c.progressive);
            EXPECT_LE(file.reads, bytes.size() == photo.size() ? 1 : 21);
        }
    }
}

TEST(WorkOrder, HeadersThatSayNothingUsableStayWithinTheirReads) {
    const std::vector<std::uint8_t> photo = Photo(64, 48, 3, 2, 2, false);
    const auto frame_at = [&] {
        for (std::size_t i = 2; i + 1 < photo.size(); ++i)
            if (photo[i] == 0xFF && photo[i + 1] == 0xC0)
                return i;
        return std::size_t{0};
    }();
    ASSERT_NE(frame_at, 0u);
    const auto changed = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = photo;
        bytes[frame_at + at] = value;
        return bytes;
    };
    // More segments than the reads allowed, each one past the window.
    std::vector<std::uint8_t> many = {0xFF, 0xD8};
    for (int i = 0; i < 170; ++i) {
        many.insert(many.end(), {0xFF, 0xE2, 0x10, 0x00});
        many.insert(many.end(), 0x1000 - 2, 0);
    }
    many.insert(many.end(), photo.begin() + 2, photo.end());

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool jpeg;
    };
    const std::vector<Case> cases = {
        {"no JPEG", {0x89, 'P', 'N', 'G', 0, 0}, false},
        {"empty", {}, false},
        {"cut in the frame header", std::vector<std::uint8_t>(photo.begin(), photo.begin() + frame_at + 9), true},
        {"a segment longer than the file", {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 0, 0}, true},
        {"a segment length below 2", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xC0}, true},
        {"no marker where one belongs", {0xFF, 0xD8, 0x12, 0x34, 0xFF, 0xC0}, true},
        {"the data before any frame header", {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08}, true},
        {"height given later", changed(6, 0), true},  // height's low byte; its high byte is 0 already
        {"no sampling", changed(11, 0x00), true},
        {"sampling above 4", changed(11, 0x51), true},
        {"eleven components", changed(9, 11), true},
        {"170 segments", many, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeFile file{c.bytes};
        const HeaderReading header = file.Read();
        EXPECT_EQ(header.jpeg, c.jpeg);
        EXPECT_FALSE(header.layout);
        EXPECT_LE(file.reads, 160);
        EXPECT_LE(file.asked, 4096u + 159u * 512u);
    }
}

TEST(WorkOrder, TheMostWorkFirst) {
    // At the same size a progressive 4:2:0 photo, however small its file, before a baseline 4:4:4 one; a larger
    // picture before a smaller one of its layout; a JPEG whose header cannot be read by its file's size; a file
    // that is no JPEG last, as it fails at once.
    const HeaderReading progressive{true, FrameLayout{3840, 2400, 1.5, true}};
    const HeaderReading baseline{true, FrameLayout{3840, 2400, 3, false}};
    const HeaderReading smaller{true, FrameLayout{2000, 1500, 3, false}};
    const HeaderReading unread{true, std::nullopt};
    const HeaderReading not_jpeg{false, std::nullopt};
    const std::vector<WorkEstimate> estimates = {
        EstimateWork(not_jpeg, 9000000), EstimateWork(smaller, 900000),     EstimateWork(baseline, 1900000),
        EstimateWork(unread, 100000),    EstimateWork(progressive, 390000), EstimateWork(unread, 1000000),
        EstimateWork(baseline, 1900000),
    };
    EXPECT_EQ(OrderOfWork(estimates), (std::vector<std::size_t>{4, 2, 6, 5, 1, 3, 0}));
    EXPECT_EQ(estimates[0].work, 0);

    // From the files themselves: the same order, and an unopenable one as no work.
    testing_support::TempFolder folder;
    const std::string large = folder.File("large.jpg");
    const std::string small = folder.File("small.jpg");
    testing_support::WriteBytes(large, Photo(300, 200, 3, 1, 1, false));
    testing_support::WriteBytes(small, Photo(100, 80, 3, 2, 2, false));
    EXPECT_EQ(OrderOfWork({EstimatePhotoWork(small), EstimatePhotoWork(folder.File("missing.jpg")),
                           EstimatePhotoWork(large), EstimatePhotoWork(folder.Path().u8string())}),
              (std::vector<std::size_t>{2, 0, 1, 3}));
    EXPECT_EQ(EstimatePhotoWork(folder.File("missing.jpg")).work, 0);
}

TEST(WorkOrder, MemoryIsGivenBackBeforeAPhotoThatNeedsFarLess) {
    const WorkEstimate large_progressive = EstimateWork({true, FrameLayout{3840, 2400, 3, true}}, 8000000);
    const WorkEstimate progressive_420 = EstimateWork({true, FrameLayout{3840, 2400, 1.5, true}}, 400000);
    const WorkEstimate small_progressive = EstimateWork({true, FrameLayout{1024, 768, 3, true}}, 300000);
    const WorkEstimate baseline = EstimateWork({true, FrameLayout{3840, 2400, 3, false}}, 2000000);
    EXPECT_TRUE(GiveBackMemoryBetween(large_progressive, baseline));
    EXPECT_TRUE(GiveBackMemoryBetween(progressive_420, baseline));
    EXPECT_FALSE(GiveBackMemoryBetween(large_progressive, progressive_420));  // it reuses the block
    EXPECT_FALSE(GiveBackMemoryBetween(baseline, baseline));
    EXPECT_FALSE(GiveBackMemoryBetween(small_progressive, baseline));  // too little to matter
}

}  // namespace
