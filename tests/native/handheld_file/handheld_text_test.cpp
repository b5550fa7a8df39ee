// Titles and notes into the handheld's character set: the rule, and the system's Windows-1252 behind it.
#include "handheld_file/handheld_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/handheld_charset.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The system's own set: Windows-1252 through iconv, or the ANSI code page of a Western Windows.
class HandheldTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (charset_.Name() != "WINDOWS-1252")
            GTEST_SKIP() << "the system's set is " << charset_.Name();
    }
    CharacterEncoder Encoder() const {
        return [this](char32_t c, std::string& bytes) { return charset_.Encode(c, bytes); };
    }
    platform::HandheldCharset charset_;
};

TEST_F(HandheldTextTest, TextsThePersonGaveAreConvertedOrRefusedWhole) {
    const std::string e_acute = "\xC3\xA9";
    std::string forty_e_acute;
    std::string thirty_one_latin1;
    for (int i = 0; i < 40; ++i)
        forty_e_acute += e_acute;
    for (int i = 0; i < 31; ++i)
        thirty_one_latin1 += '\xE9';
    struct Case {
        std::string text;
        std::string bytes;
        bool cut;
        char32_t refused;
        bool notUtf8;
    };
    for (const Case& c : {
             Case{"Beach 2024", "Beach 2024", false, 0, false}, Case{"Caf" + e_acute, "Caf\xE9", false, 0, false},
             Case{"\xE2\x82\xAC"
                  "5",
                  "\x80"
                  "5",
                  false, 0, false},                                                  // the euro sign is 0x80
             Case{"line\none", "line\none", false, 0, false},                        // line feeds stay
             Case{forty_e_acute, thirty_one_latin1, true, 0, false},                 // cut on the converted bytes
             Case{"\xE6\x97\xA5\xE6\x9C\xAC", "", false, 0x65E5, false},             // 日本: the first one is named
             Case{std::string(31, 'a') + "\xE6\x97\xA5", "", false, 0x65E5, false},  // past the cut: still refused
             Case{"\xC4\x8C", "", false, 0x10C, false},                              // Č is not in Windows-1252
             Case{"\xF0\x9F\x98\x80", "", false, 0x1F600, false},                    // outside the BMP
             Case{"abc\xC3(", "", false, 0, true},                                   // no UTF-8
             Case{"\xC0\xAF", "", false, 0, true},                                   // an overlong '/'
             Case{"\xED\xA0\x80", "", false, 0, true},                               // a surrogate
         }) {
        const HandheldText text = ConvertUserText(c.text, Encoder(), 31);
        EXPECT_EQ(text.bytes, c.bytes) << c.text;
        EXPECT_EQ(text.cut, c.cut) << c.text;
        EXPECT_EQ(text.refused, c.refused) << c.text;
        EXPECT_EQ(text.notUtf8, c.notUtf8) << c.text;
    }
    EXPECT_EQ(ConvertUserText("abc\xC3(", Encoder(), 31).badOffset, 3u);
}

TEST_F(HandheldTextTest, FileNameTitlesGetAnUnderscoreForWhatTheSetCannotHold) {
    std::string forty_e_acute;
    std::string thirty_one_e_acute;
    for (int i = 0; i < 40; ++i)
        forty_e_acute += "\xC3\xA9";
    for (int i = 0; i < 31; ++i)
        thirty_one_e_acute += "\xC3\xA9";
    struct Case {
        std::string name;
        std::string title;
    };
    for (const Case& c : {
             Case{"holiday", "holiday"},
             Case{"na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC", "na\xC3\xAFve __"},  // naïve 日本
             Case{"\xD1\x84\xD0\xBE\xD1\x82\xD0\xBE", "____"},                  // фото
             Case{"\xFF"
                  "abc\xC3",
                  "_abc_"},                            // bytes that are no UTF-8
             Case{forty_e_acute, thirty_one_e_acute},  // 31 bytes on the handheld
         }) {
        const std::string title = TitleFromFileName(c.name, Encoder(), 31);
        EXPECT_EQ(title, c.title) << c.name;
        const HandheldText converted = ConvertUserText(title, Encoder(), 31);
        EXPECT_EQ(converted.refused, 0u) << c.name;
        EXPECT_FALSE(converted.cut) << c.name;
    }
}

TEST(HandheldText, DescribesTheCharacterForTheMessage) {
    EXPECT_EQ(DescribeCharacter(0x65E5), "U+65E5 '\xE6\x97\xA5'");
    EXPECT_EQ(DescribeCharacter(0x1F600), "U+1F600 '\xF0\x9F\x98\x80'");
    EXPECT_EQ(DescribeCharacter(0x9), "U+0009");
    EXPECT_EQ(DescribeCharacter(0x85), "U+0085");
}

#ifdef _WIN32
// A Japanese Windows writes Shift-JIS, whose characters take one or two bytes: the cut keeps them whole. Run by
// its own test under a Japanese locale, which sets TAVIREL_EXPECT_ACP so that the test cannot pass by skipping.
TEST(HandheldCharsetJapanese, ShiftJisCharactersAreCutWhole) {
    if (std::getenv("TAVIREL_EXPECT_ACP") == nullptr && GetACP() != 932)
        GTEST_SKIP() << "the ANSI code page is " << GetACP();
    platform::HandheldCharset charset;
    ASSERT_EQ(charset.Name(), "code page 932");
    const CharacterEncoder encode = [&](char32_t c, std::string& bytes) { return charset.Encode(c, bytes); };
    std::string sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen += "\xE6\x97\xA5";  // 日
    const HandheldText cut = ConvertUserText(sixteen, encode, 31);
    EXPECT_EQ(cut.bytes.size(), 30u);  // fifteen whole characters, not half of the sixteenth
    EXPECT_TRUE(cut.cut);
    EXPECT_EQ(cut.bytes.substr(0, 2), "\x93\xFA");
    EXPECT_EQ(ConvertUserText("a\xE6\x97\xA5\xE6\x9C\xAC", encode, 31).bytes, "a\x93\xFA\x96\x7B");  // a日本
    EXPECT_EQ(ConvertUserText("caf\xC3\xA9", encode, 31).refused, 0xE9u);  // no best-fit 'e' for é
    EXPECT_EQ(TitleFromFileName("caf\xC3\xA9\xE6\x97\xA5", encode, 31), "caf_\xE6\x97\xA5");
}
#endif

#ifndef _WIN32
TEST(HandheldCharset, AnotherSingleByteSetCanBeChosen) {
    platform::HandheldCharset charset;
    std::string error;
    ASSERT_TRUE(charset.Select("WINDOWS-1251", error)) << error;
    EXPECT_EQ(charset.Name(), "WINDOWS-1251");
    const CharacterEncoder encode = [&](char32_t c, std::string& bytes) { return charset.Encode(c, bytes); };
    EXPECT_EQ(ConvertUserText("\xD0\xA4\xD0\xBE\xD1\x82\xD0\xBE", encode, 31).bytes, "\xD4\xEE\xF2\xEE");  // Фото
    EXPECT_EQ(ConvertUserText("Caf\xC3\xA9", encode, 31).refused, 0xE9u);
}

// The default's own table is the system's Windows-1252, character for character.
TEST(HandheldCharset, TheDefaultIsTheSystemsWindows1252) {
    platform::HandheldCharset builtIn;
    platform::HandheldCharset system;
    std::string error;
    ASSERT_TRUE(system.Select("WINDOWS-1252", error)) << error;
    int held = 0;
    for (char32_t c = 0; c < 0x10000; ++c) {
        std::string ours, theirs;
        const bool encoded = builtIn.Encode(c, ours);
        ASSERT_EQ(encoded, system.Encode(c, theirs)) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(ours, theirs) << std::hex << static_cast<unsigned>(c);
        held += encoded ? 1 : 0;
    }
    EXPECT_EQ(held, 250);  // 255 bytes less the five that have no character
}

TEST(HandheldCharset, RefusesUnknownAndMultiByteSets) {
    for (const char* name : {"NO-SUCH-SET", "UTF-8", "UTF-16", "SHIFT_JIS", "IBM037"}) {
        platform::HandheldCharset charset;
        std::string error;
        EXPECT_FALSE(charset.Select(name, error)) << name;
        EXPECT_NE(error.find(name), std::string::npos) << error;
        EXPECT_EQ(charset.Name(), "WINDOWS-1252") << name;  // unchanged
    }
}
#endif

}  // namespace
