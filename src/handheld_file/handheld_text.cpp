// The conversion rule of titles and notes into the handheld's character set.
#include "handheld_file/handheld_text.h"

#include <cstdio>

// Walks UTF-8 text one character at a time on its way to the handheld's character set. The decoder
// gives a character and its length, the caller's encoder turns that character into handheld bytes,
// and the position then moves on by the length. Text the user typed fails as a whole on the first
// bad character, while a file name gets '_' in its place. The decoder reads text[at] before
// checking any size, so at must lie inside the text.
bool DecodeUtf8Character(const std::string& text, std::size_t at, char32_t& character, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        character = lead;
        length = 1;
        return true;
    }
    // C0 and C1 could only begin overlong forms, F5 and above would pass U+10FFFF, and 80 to BF
    // are continuation bytes, so none of them is accepted as a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return false;
    }
    if (text.size() - at < length)
        return false;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return false;
        value = value << 6 | (byte(i) & 0x3F);
    }
    // The lead byte alone does not rule out every bad value: E0 9F BF decodes to 0x7FF, below the
    // 0x800 a three-byte form must reach, and ED A0 80 gives the surrogate 0xD800.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    character = value;
    return true;
}

void AppendUtf8(char32_t c, std::string& text) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+65E5 becomes E6 97 A5: the top 4 bits go into the lead, then 6 bits into each
        // following byte.
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | c >> 18);
        text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

HandheldText ConvertUserText(const std::string& utf8, const CharacterEncoder& encode, std::size_t limit) {
    HandheldText result;
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t character = 0;
        std::size_t length = 0;
        if (!DecodeUtf8Character(utf8, at, character, length)) {
            // Starting afresh drops the bytes converted so far and the cut mark, so a failed
            // conversion carries no partial text.
            result = HandheldText{};
            result.notUtf8 = true;
            result.badOffset = at;
            return result;
        }
        std::string bytes;
        if (!encode(character, bytes)) {
            result = HandheldText{};
            result.refused = character;
            return result;
        }
        // The rest is still checked: a refused character after the cut is refused all the same, so that what
        // the person typed is judged whole and not by where the cut falls.
        if (!result.cut && result.bytes.size() + bytes.size() <= limit)
            result.bytes += bytes;
        else
            result.cut = true;
        at += length;
    }
    return result;
}

std::string TitleFromFileName(const std::string& fileName, const CharacterEncoder& encode, std::size_t limit) {
    std::string title;
    std::size_t used = 0;
    for (std::size_t at = 0; at < fileName.size();) {
        char32_t character = 0;
        std::size_t length = 1;
        std::string bytes;
        if (!DecodeUtf8Character(fileName, at, character, length)) {
            // A failed decode may have left 2, 3 or 4 in length. Stepping by one byte keeps what
            // follows a broken sequence: C3 41 becomes "_A".
            length = 1;
            character = '_';
            bytes = "_";
        } else if (!encode(character, bytes)) {
            character = '_';
            bytes = "_";
        }
        // The limit counts handheld bytes, not the UTF-8 bytes of title, so title itself can be
        // longer than limit.
        if (used + bytes.size() > limit)
            break;
        used += bytes.size();
        AppendUtf8(character, title);
        at += length;
    }
    return title;
}

std::string DescribeCharacter(char32_t character) {
    char code[16] = {};
    // Four digits are the minimum, so U+1F600 prints all five.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    std::string text = code;
    if (character >= 0x20 && character != 0x7F && !(character >= 0x80 && character < 0xA0)) {
        text += " '";
        AppendUtf8(character, text);
        text += "'";
    }
    return text;
}
