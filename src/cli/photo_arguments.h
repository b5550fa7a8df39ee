// The photos a command line names, as users hand them over: on Windows a name with '*' or '?' in its last part
// stands for the files it matches (cmd leaves that to every program), and on every system a folder stands for its
// photo files.
#pragma once

#include <string>
#include <vector>

#include "platform/system_kind.h"

// The photos of a command line in order. An argument that stands for no photo keeps its place as given, with the
// reason: it is that argument's failure, told where its photos would have been, while the others are converted.
struct PhotoList {
    std::vector<std::string> photos;
    std::vector<std::string> refusals;  // one for each photo: empty, or why its argument gave no photo
};

// Whether argument's last part (after its folder, platform::FileNameStart) holds '*' or '?'.
bool HasWildcard(const std::string& argument);

// Whether name matches pattern, '*' for any run of characters (none too) and '?' for exactly one, letters in
// either case (by the same table as the titles' lower-casing); "*.*" matches every name, as on Windows.
bool MatchesWildcard(const std::string& pattern, const std::string& name);

// The order photos are taken from a folder or a pattern: by code point of the names lower-cased (the titles'
// table), then, for names that differ only in case, by code point as they are.
bool NameComesBefore(const std::string& a, const std::string& b);

// A photo's file name: an extension the programs open (IsPhotoExtension: JPEG, PNG and HEIF, in any case).
bool IsPhotoFileName(const std::string& name);

// Expands the photo arguments: with expand_wildcards, a name with a wildcard in its last part becomes the files of
// its folder that it matches, sorted by NameComesBefore, each named as its folder is given followed by its own
// name ("photos\IMG_*.jpg" gives "photos\IMG_0001.jpg", ...), folders left out; matching nothing it is refused with
// "no photo matches". A folder becomes its photo files (IsPhotoFileName, regular files, not its subfolders),
// sorted the same way, joined to it with a separator unless it ends in one; an empty one is refused with "no
// photo in this folder". Anything else is a photo as it stands.
PhotoList ExpandPhotoArguments(const std::vector<std::string>& arguments, bool expand_wildcards = platform::kWindows);

struct ConvertOptions;

// Replaces the options' photos by ExpandPhotoArguments of them, with their refusals, and checks again how many
// photos -o and --preview take; false with the reason (a bad argument) when they take fewer.
bool ExpandPhotos(ConvertOptions& options, std::string& error);
