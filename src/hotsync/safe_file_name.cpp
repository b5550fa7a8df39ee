// The temporary file's name from a title: characters Windows refuses and its device names made harmless.
#include "hotsync/safe_file_name.h"

#include <array>
#include <cctype>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 22> kDeviceNames = {
    "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
    "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};

// Windows takes a device name with any extension, and with blanks before it, for the device.
bool IsDeviceName(const std::string& name) {
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (char& c : stem)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (std::string_view device : kDeviceNames) {
        if (stem == device)
            return true;
    }
    return false;
}

}  // namespace

std::string MakeSafeFileName(const std::string& title) {
    std::string name = title;
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            c = '_';
    }
    if (IsDeviceName(name))
        name.insert(0, 1, '_');
    return name;
}
