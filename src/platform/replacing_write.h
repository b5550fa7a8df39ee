// Writing a file so that a failure never leaves a half-written file where a good one stood.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Writes a whole file at path; false with error naming the file and the cause when it cannot.
using FileWriter = std::function<bool(const char* path, std::string& error)>;

// Runs write on path + ".tmp" and renames that over path only once it is complete. On failure the temporary
// file is removed, any older file at path stands, and error says why.
bool WriteReplacing(const std::string& path, const FileWriter& write, std::string& error);

}  // namespace platform
