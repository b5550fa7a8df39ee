// The photo source is outside input (anyone may write the registry value): it is checked, never trusted.
#include "conduit/photo_source.h"

namespace conduit {
namespace {

// Sorts a configured source into built-in, web, folder or unusable and builds the full location of
// the photo file. LocatePhoto trims blanks, checks length and characters, and only then looks for
// a scheme; text without one is taken as a folder. The prefix given here must be lower case, as
// only the text is folded.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        const char c = i < text.size() ? text[i] : '\0';
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != prefix[i])
            return false;
    }
    return true;
}

PhotoLocation Unusable() {
    return {PhotoSourceKind::Unusable, {}};
}

}  // namespace

bool IsWebAddress(const std::string& text) {
    return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://");
}

PhotoLocation LocatePhoto(const std::string& source, bool sixteen_levels) {
    const char* file = sixteen_levels ? "DIZA_16.PRC" : "DIZA_04.PRC";
    const std::size_t first = source.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {PhotoSourceKind::BuiltIn, {}};
    std::string text = source.substr(first, source.find_last_not_of(" \t") - first + 1);
    if (text.size() > kLongestPhotoSource)
        return Unusable();
    // The cast lets ANSI characters above 0x7F through, which would be negative where char is
    // signed.
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Unusable();
    }

    const std::size_t scheme_end = text.find("://");
    if (IsWebAddress(text)) {
        const std::size_t host = scheme_end + 3;
        if (host >= text.size() || text[host] == '/')
            return Unusable();
        // Cannot run back into the scheme, because the host's first character is known not to be a
        // slash.
        while (text.back() == '/')
            text.pop_back();
        return {PhotoSourceKind::Web, text + "/photo_sc/" + file};
    }
    // Any other scheme (ftp://, file://) is not a folder either.
    if (scheme_end != std::string::npos)
        return Unusable();

    if (text.back() != '\\' && text.back() != '/')
        text += '\\';
    text += "photo_sc\\";
    text += file;
    // Measured on the finished path: the additions take 21 characters, so a folder without a
    // trailing separator may have 238.
    if (text.size() > kLongestLocalPath)
        return Unusable();
    return {PhotoSourceKind::Folder, text};
}

}  // namespace conduit
