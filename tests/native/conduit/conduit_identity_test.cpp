// The conduit's answers to the HotSync Manager: its name, its information block and the configure choices.
#include "conduit/conduit_identity.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

using namespace conduit;

TEST(GetConduitName, CutsToTheBufferAndClearsItToTheEnd) {
    std::array<char, 10> small;
    small.fill('x');
    // Ten bytes hold nine characters and the terminator, so the name is cut after "Quoreth P".
    EXPECT_EQ(CopyConduitName(small.data(), 10), 0);
    EXPECT_EQ(std::string(small.data()), "Quoreth P");

    std::array<char, 40> large;
    large.fill('x');
    EXPECT_EQ(CopyConduitName(large.data(), 40), 0);
    EXPECT_EQ(std::string(large.data()), "Quoreth Photo of the Day");
    // The name takes 24 characters, so bytes 24 to 39 must all be zero. The string comparison
    // above stops at the first zero and would miss an 'x' left behind it.
    for (std::size_t i = std::strlen(kConduitName); i < large.size(); ++i)
        EXPECT_EQ(large[i], '\0') << i;
}

TEST(GetConduitName, LengthZeroTouchesNothing) {
    char byte = 'x';
    // Length 0 leaves no room even for a terminator, yet the call still returns 0.
    EXPECT_EQ(CopyConduitName(&byte, 0), 0);
    EXPECT_EQ(byte, 'x');
}

// 4 + 4 + 72 bytes make up the 80 that an accepted request states in its size field.
struct InfoRequest {
    std::int32_t version;
    std::uint32_t size;
    std::array<std::uint8_t, 72> rest;
};

TEST(GetConduitInfo, NameIsCutToTheOutputSize) {
    const InfoRequest request{1, 80, {}};
    std::array<char, 8> out;
    out.fill('x');
    // The stated size counts, not the array's 8 bytes: three characters and a terminator fill 4,
    // and out[4] must keep its 'x'.
    std::uint32_t size = 4;
    EXPECT_EQ(AnswerConduitInfo(0, &request, out.data(), &size), 0);
    EXPECT_EQ(std::string(out.data()), "Quo");
    EXPECT_EQ(out[4], 'x');
    EXPECT_EQ(size, 4u);

    std::array<char, 64> whole{};
    size = 64;
    EXPECT_EQ(AnswerConduitInfo(0, &request, whole.data(), &size), 0);
    EXPECT_EQ(std::string(whole.data()), kConduitName);
}

TEST(GetConduitInfo, NumbersAreWrittenOnlyForAFourByteSize) {
    // The second element makes a size of 8 truthful, so the refusal is about the size not being 4.
    // It also shows that a number written later stays within its four bytes.
    std::array<std::int32_t, 2> out{-7, -7};
    std::uint32_t size = 8;
    EXPECT_EQ(AnswerConduitInfo(1, nullptr, out.data(), &size), kInfoBadSize);
    EXPECT_EQ(out[0], -7);
    EXPECT_EQ(size, 8u);

    size = 4;
    EXPECT_EQ(AnswerConduitInfo(1, nullptr, out.data(), &size), 0);
    EXPECT_EQ(out[0], 0x500);
    EXPECT_EQ(AnswerConduitInfo(2, nullptr, out.data(), &size), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], -7);
}

TEST(GetConduitInfo, ErrorCodesInTheirOrder) {
    const InfoRequest good{1, 80, {}};
    const InfoRequest wrong_size{1, 81, {}};
    const InfoRequest wrong_version{2, 80, {}};
    std::array<char, 64> out{};
    std::uint32_t size = 64;
    std::uint32_t size_zero = 0;
    struct Case {
        std::int32_t type;
        const void* request;
        void* output;
        const std::uint32_t* size;
        std::int32_t expected;
    };
    // Some rows break several rules at once to fix which check wins: a null output comes before a
    // null size pointer and an unknown type, and an unknown type before a null request.
    const Case cases[] = {
        {0, &good, nullptr, &size, kInfoNoBuffer},
        {3, &good, nullptr, nullptr, kInfoNoBuffer},
        {0, &good, out.data(), nullptr, kInfoNoSizePointer},
        {0, nullptr, out.data(), &size, kInfoNoRequest},
        {0, &wrong_size, out.data(), &size, kInfoBadRequest},
        {0, &wrong_version, out.data(), &size, kInfoBadRequest},
        {0, &good, out.data(), &size_zero, kInfoBadSize},
        {3, &good, out.data(), &size, kInfoUnknownType},
        {-1, nullptr, out.data(), &size, kInfoUnknownType},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnswerConduitInfo(c.type, c.request, c.output, c.size), c.expected) << "type " << c.type;
}

// Choices 1, 2 and 3 all give 6, and 6 preselects 3, so a trip through both functions does not
// bring back 1 or 2. The value 42 is answered like 6, while 1 gives -1.
TEST(ConfigureConduit, ChoicesMapToActions) {
    EXPECT_EQ(PreselectedChoice(0), 0);
    EXPECT_EQ(PreselectedChoice(1), -1);
    EXPECT_EQ(PreselectedChoice(6), 3);
    EXPECT_EQ(PreselectedChoice(42), 3);
    EXPECT_EQ(ActionForChoice(0), 0);
    EXPECT_EQ(ActionForChoice(1), 6);
    EXPECT_EQ(ActionForChoice(2), 6);
    EXPECT_EQ(ActionForChoice(3), 6);
}

}  // namespace
