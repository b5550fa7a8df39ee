// CFilePath: the fixed buffer, filled only with a text that fits.
#include "hotsync/file_path.h"

#include <cstring>

// Holds a zero-terminated UTF-8 path in a fixed array. Text enters through Set, which empties the
// array before checking, so refused text leaves an empty path; Assign copies an array already
// checked.
CFilePath::CFilePath(const char* text) {
    Set(text);
}

const char* CFilePath::GetPath() const {
    return text_.data();
}

int CFilePath::CopyTo(char* out, std::size_t capacity) const {
    std::size_t length = std::strlen(text_.data());
    if (out == nullptr || length >= capacity)
        return 1;
    std::memcpy(out, text_.data(), length + 1);
    return 0;
}

std::size_t CFilePath::PathCharacters(const char* text, std::size_t length) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Continuation bytes (10xxxxxx) add nothing; a lead byte from 0xF0 up adds two, for a
        // surrogate pair.
        if ((byte & 0xC0) != 0x80)
            units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

int CFilePath::Set(const char* text) {
    text_.fill('\0');
    if (text == nullptr)
        return 1;
    // The scan stops at kCapacity, and a shorter length leaves room for the zero that fill put
    // there.
    std::size_t length = strnlen(text, kCapacity);
    if (length >= kCapacity || PathCharacters(text, length) > kMostCharacters)
        return 1;
    std::memcpy(text_.data(), text, length);
    return 0;
}

int CFilePath::Assign(const CFilePath& other) {
    text_ = other.text_;
    return 0;
}
