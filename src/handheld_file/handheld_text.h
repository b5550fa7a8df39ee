// Titles and notes on their way to the handheld: UTF-8 inside the programs, the handheld's character set in the
// file. The rule is here; the set itself is the platform's (platform::HandheldCharset).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The set's bytes for one Unicode character, appended to bytes; false when the set has no character for it.
using CharacterEncoder = std::function<bool(char32_t character, std::string& bytes)>;

// What a conversion came to.
struct HandheldText {
    std::string bytes;          // the handheld's bytes, at most the limit given
    bool cut = false;           // a character did not fit the limit: it and all after it were left out
    char32_t refused = 0;       // the first character the set cannot hold, when not 0 (the conversion failed)
    bool notUtf8 = false;       // the text is no UTF-8 (the conversion failed)
    std::size_t badOffset = 0;  // where it stopped being UTF-8
};

// Converts a text the person gave (a --title, a note, the title box) into at most limit bytes, cut before the
// first character that does not fit whole. A character the set cannot hold, or bytes that are no UTF-8, fail the
// conversion: the person is told, never given a '?' or a look-alike in its place.
HandheldText ConvertUserText(const std::string& utf8, const CharacterEncoder& encode, std::size_t limit);

// A title made from a file name (already lower-cased, SplitPictureName): every character the set cannot hold, and
// every byte that is no UTF-8, becomes '_'; the UTF-8 text is cut where its handheld bytes would pass limit.
// The result is UTF-8 that ConvertUserText takes without refusal.
std::string TitleFromFileName(const std::string& fileName, const CharacterEncoder& encode, std::size_t limit);

// The character for a message: "U+65E5 '日'" (control characters without the quoted character).
std::string DescribeCharacter(char32_t character);

// Reads one UTF-8 character at text[at]; false for anything that is not the shortest form of a scalar value
// (overlong forms, surrogates, beyond U+10FFFF, a cut sequence). length receives the bytes it takes.
bool DecodeUtf8Character(const std::string& text, std::size_t at, char32_t& character, std::size_t& length);

// Appends character as UTF-8.
void AppendUtf8(char32_t character, std::string& text);
