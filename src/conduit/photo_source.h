// Where the day's photo comes from: the "photo source" of the conduit's settings turned into the file to fetch.
#pragma once

#include <cstddef>
#include <string>

namespace conduit {

// The conduit's settings key under HKEY_CURRENT_USER and its value; the desktop program writes the same names.
inline constexpr char kSettingsKeyPath[] = "Software\\Korvane\\QuorethDroplet\\conduit";
inline constexpr char kPhotoSourceValue[] = "photo source";
// The longest source read, in bytes without the terminating zero; a longer value is not used.
inline constexpr std::size_t kLongestPhotoSource = 1023;
// The longest path the ANSI file calls take, without the terminating zero.
inline constexpr std::size_t kLongestLocalPath = 259;

enum class PhotoSourceKind {
    BuiltIn,   // no source set: the string table's addresses
    Folder,    // a folder: the file is read from its photo_sc folder
    Web,       // an http:// or https:// address: the file is downloaded from its photo_sc path
    Unusable,  // a value the conduit cannot use: another scheme, control characters, a path too long
};

struct PhotoLocation {
    PhotoSourceKind kind = PhotoSourceKind::BuiltIn;
    std::string location;  // the file's path or address; empty for BuiltIn and Unusable
};

// An http:// or https:// address, by its scheme alone (in any case).
bool IsWebAddress(const std::string& text);

// The file of the source for the photo of 16 grey levels (DIZA_16.PRC) or of 4 (DIZA_04.PRC). Blanks around the
// source are ignored; a trailing separator or slash is not doubled. The file names are fixed: nothing of the
// source is taken for one.
PhotoLocation LocatePhoto(const std::string& source, bool sixteen_levels);

}  // namespace conduit
