// A fresh folder under the system's temporary folder, removed with everything in it at the end of the scope.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The full path of name (UTF-8) inside the folder, in UTF-8 as the programs take it.
    std::string File(const std::string& name) const { return (path_ / std::filesystem::u8path(name)).u8string(); }

  private:
    std::filesystem::path path_;
};

// Paths in UTF-8, on Windows too.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::string& path);

// A text file of lines, each ended by a line feed; reading a missing file gives no lines.
void WriteLines(const std::string& path, const std::vector<std::string>& lines);
std::vector<std::string> ReadLines(const std::string& path);

}  // namespace testing_support
