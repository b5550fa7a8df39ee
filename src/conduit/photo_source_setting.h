// The conduit's photo source on Windows: the registry value the configuration dialog and tavirel-convert write,
// and the copy of a folder's photo file that stands in for its download.
#pragma once

#include <cstdint>
#include <string>

namespace conduit {

// Reads "photo source" under HKEY_CURRENT_USER\Software\Korvane\QuorethDroplet\conduit in the ANSI code page, at
// most kLongestPhotoSource bytes: true with the text (empty when the key or value is missing), false when the value
// is not plain text or too long.
bool ReadPhotoSourceSetting(std::string& source);

// Stores source (ANSI code page) as the photo source, creating the key when needed; an empty source removes the
// value. False when the registry refused.
bool WritePhotoSourceSetting(const std::string& source);

// Copies the regular file at path into a new file in the temporary folder ("pod*.tmp", like a download) whose path
// goes into local; 0 on success, nonzero with no file left behind when the file is missing, not a file on disk,
// larger than bytes, or cannot be read or written. The file is opened so that a publisher can still rename a new
// one over it meanwhile.
std::int32_t CopyFileBounded(const char* path, std::uint32_t bytes, std::string& local);

}  // namespace conduit
