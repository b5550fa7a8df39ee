// TempFolder: a uniquely named folder made at the start of a scope and removed with its contents at its end.
#include "support/temp_folder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace testing_support {

// Gives a test a scratch folder tied to a scope, plus helpers that write and read whole files as
// bytes or lines. The constructor claims a new folder and stores its path, which the destructor
// deletes. WriteBytes, WriteLines and ReadBytes throw when the file cannot be opened.
TempFolder::TempFolder() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("tavirel-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        // create_directory returns false for a folder that already exists, so one made by another
        // process is never adopted; the next attempt differs only in the counter.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
    // With an error code remove_all doesn't throw, which would end the program from a destructor;
    // what can't be deleted stays behind.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    // Binary mode keeps each line feed a single byte on Windows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines)
        out << line << '\n';
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    // A file that did not open ends the loop at once; a last line without a line feed still
    // counts.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace testing_support
