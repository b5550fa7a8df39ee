// Wildcards and folders among the photo arguments.
#include "cli/photo_arguments.h"

#include <algorithm>
#include <utility>

#include "cli/convert_options.h"
#include "handheld_file/handheld_text.h"
#include "handheld_file/picture_name.h"
#include "platform/file_handle.h"
#include "platform/folder_listing.h"
#include "platform/path_tail.h"

namespace {

// text lower-cased as code points; a byte that is no UTF-8 (never in a name the system gave) keeps its own
// value above every code point, so it only ever matches itself.
std::u32string FoldedCodePoints(const std::string& text) {
    const std::string lower = LowerCaseText(text);
    std::u32string points;
    for (std::size_t at = 0; at < lower.size();) {
        char32_t character = 0;
        std::size_t length = 0;
        if (DecodeUtf8Character(lower, at, character, length)) {
            points += character;
            at += length;
        } else {
            // One byte is consumed, so the loop moves on past bad input; a byte 0xFF becomes
            // 0x1100FF.
            points += static_cast<char32_t>(0x110000 + static_cast<unsigned char>(lower[at++]));
        }
    }
    return points;
}

// The usual wildcard walk: on a mismatch, the last '*' takes one more character and the rest is tried again.
bool Matches(const std::u32string& pattern, const std::u32string& name) {
    std::size_t p = 0;
    std::size_t n = 0;
    // npos means that no '*' has been met yet, so a mismatch is final.
    std::size_t star = std::u32string::npos;
    std::size_t star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            // The '*' first stands for nothing; its place and the name's are kept for coming back.
            star = p++;
            star_name = n;
        } else if (star != std::u32string::npos) {
            // Only the last '*' is ever widened. With "a*c" and "abcc", the '*' takes "b", then
            // the pattern ends one character early, so it takes "bc" and the final "c" matches.
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    // The name is used up, so what is left of the pattern may only be '*', each standing for
    // nothing: "cat*" matches "cat".
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() != '/' && folder.back() != platform::kPathSeparator)
        return folder + platform::kPathSeparator + name;
    return folder + name;
}

void SortNames(std::vector<std::string>& names) {
    std::sort(names.begin(), names.end(), NameComesBefore);
}

// photos and refusals grow together, here and wherever else a photo is added, because they are
// read by the same index. An empty reason marks an ordinary photo.
void Add(PhotoList& list, const std::string& argument, const std::string& reason) {
    list.photos.push_back(argument);
    list.refusals.push_back(reason);
}

void AddPhotos(PhotoList& list, const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        list.photos.push_back(JoinFolder(folder, name));
        list.refusals.emplace_back();
    }
}

void ExpandWildcard(PhotoList& list, const std::string& argument) {
    const std::size_t start = platform::FileNameStart(argument);
    const std::string folder = argument.substr(0, start);
    const std::string pattern = argument.substr(start);
    std::vector<platform::FolderEntry> entries;
    std::string error;
    // A folder that cannot be read has nothing that matches.
    if (!platform::ListFolder(folder, entries, error)) {
        Add(list, argument, "no photo matches");
        return;
    }
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : entries) {
        // Unlike a folder argument, a pattern does not look at the extension: "*.*" takes every
        // entry that is not a folder.
        if (!entry.folder && MatchesWildcard(pattern, entry.name))
            names.push_back(entry.name);
    }
    if (names.empty()) {
        Add(list, argument, "no photo matches");
        return;
    }
    SortNames(names);
    // The folder as given, so "photos\IMG_*.jpg" gives "photos\IMG_0001.jpg".
    for (const std::string& name : names) {
        // folder still ends in the separator it was typed with, or is empty, so the name is simply
        // appended.
        list.photos.push_back(folder + name);
        list.refusals.emplace_back();
    }
}

void ExpandFolder(PhotoList& list, const std::string& argument) {
    std::vector<platform::FolderEntry> entries;
    std::string error;
    if (!platform::ListFolder(argument, entries, error)) {
        Add(list, argument, "this folder cannot be read: " + error);
        return;
    }
    std::vector<std::string> names;
    for (const platform::FolderEntry& entry : entries) {
        // Files of other kinds in the folder are passed over silently; only a folder without a
        // single photo is refused.
        if (entry.regular_file && IsPhotoFileName(entry.name))
            names.push_back(entry.name);
    }
    if (names.empty()) {
        Add(list, argument, "no photo in this folder");
        return;
    }
    SortNames(names);
    AddPhotos(list, argument, names);
}

}  // namespace

bool HasWildcard(const std::string& argument) {
    // The search starts at the file name, so a '*' or '?' in a folder's name does not make a
    // pattern.
    return argument.find_first_of("*?", platform::FileNameStart(argument)) != std::string::npos;
}

bool MatchesWildcard(const std::string& pattern, const std::string& name) {
    // Taken literally, the pattern would demand a dot and miss a name such as "README".
    if (pattern == "*.*")
        return true;
    // Comparing code points lets '?' stand for one character rather than one byte: "?.jpg" matches
    // "é.jpg", though "é" takes two bytes in UTF-8.
    return Matches(FoldedCodePoints(pattern), FoldedCodePoints(name));
}

bool NameComesBefore(const std::string& a, const std::string& b) {
    // UTF-8 keeps the order of code points byte by byte.
    const std::string lower_a = LowerCaseText(a);
    const std::string lower_b = LowerCaseText(b);
    // Lower-casing puts "a.jpg" before "B.jpg", which plain bytes would reverse. Names equal but
    // for case fall through to the plain comparison, so two different names never tie and the
    // sorted order is fixed.
    if (lower_a != lower_b)
        return lower_a < lower_b;
    return a < b;
}

bool IsPhotoFileName(const std::string& name) {
    return IsPhotoExtension(SplitPictureName(name).extension);
}

PhotoList ExpandPhotoArguments(const std::vector<std::string>& arguments, bool expand_wildcards) {
    PhotoList list;
    for (const std::string& argument : arguments) {
        // The wildcard test comes before the folder test, so with expand_wildcards on, a last part
        // holding '*' or '?' is always a pattern. With it off, the same text is looked up as a
        // folder or kept as a photo's name.
        if (expand_wildcards && HasWildcard(argument))
            ExpandWildcard(list, argument);
        else if (!argument.empty() && platform::FolderExists(argument.c_str()))
            ExpandFolder(list, argument);
        else
            Add(list, argument, "");
    }
    return list;
}

bool ExpandPhotos(ConvertOptions& options, std::string& error) {
    PhotoList list = ExpandPhotoArguments(options.photos);
    options.photos = std::move(list.photos);
    options.photo_refusals = std::move(list.refusals);
    // The count is checked after expansion because one folder argument may have become many
    // photos. On false, options already hold the expanded lists.
    return CheckPhotoCount(options, error);
}
