// Naming a desktop user on the command line: by name or index, the listing, and why a list is unusable.
#include "hotsync/user_lookup.h"

#include <array>

#include "settings/registry_paths.h"

// Names are tried before numbers, so a user called "3" is found ahead of the user at index 3, and
// of two users with the same name the one with the lower index wins.
std::int16_t FindUser(const CHotSyncUserList& list, const std::string& text) {
    std::array<char, kUserNameCapacity> name{};
    for (std::int16_t index = 0; index < list.GetCount(); ++index) {
        if (list.GetName(index, name.data(), name.size()) != 0)
            break;  // every later record lies past the damage as well
        if (text == name.data())
            return index;
    }
    // Rejecting empty text and anything but digits keeps std::stol from throwing and rules out a
    // sign, so the index is never negative. Five digits are enough for the largest 16-bit index,
    // 32767, and even "99999" fits a long. Leading zeros count towards the five: "00007" means 7,
    // "000007" is refused.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const long index = std::stol(text);
    // The range is checked on the long, before the cast: 65537 cut to 16 bits would become 1 and
    // name the wrong user.
    if (index >= list.GetCount() || list.GetName(static_cast<std::int16_t>(index), name.data(), name.size()) != 0)
        return -1;
    return static_cast<std::int16_t>(index);
}

std::string EscapeControlCharacters(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Where char is signed, the bytes of a UTF-8 letter are negative and would pass for
        // control characters below 0x20; as unsigned values they are 0x80 or more and are kept.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += "\\x";
            // High half first, always two digits: byte 0x1B gives "\x1B", byte 0x01 gives "\x01".
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

bool FormatUserLine(const CHotSyncUserList& list, std::int16_t index, std::string& line) {
    std::array<char, kUserNameCapacity> name{};
    std::array<char, CHotSyncUserList::kPathCapacity> folder{};
    if (list.GetName(index, name.data(), name.size()) != 0 ||
        list.GetInstallFolderPath(index, folder.data(), folder.size()) != 0)
        return false;
    // Assigned only after both reads succeeded, which leaves the caller's line untouched on
    // failure. With tabs in the name and folder escaped, the line always splits into four fields.
    line = std::to_string(index) + '\t' + std::to_string(list.GetId(index)) + '\t' +
           EscapeControlCharacters(name.data()) + '\t' + EscapeControlCharacters(folder.data());
    return true;
}

std::string DescribeUserListFailure(const CHotSyncUserList& list) {
    const std::string coreKey = std::string("HKEY_CURRENT_USER\\") + kPilotCoreKeyPath;
    // The Core folder already ends with a separator, so the file name follows directly.
    const std::string usersFile = std::string(list.GetCorePath()) + "users.dat";
    switch (list.GetFailure()) {
        case UserListFailure::None:
            return "";
        case UserListFailure::NoCoreKey:
            return "The desktop sync software is not set up for this user: the registry key " + coreKey +
                   " is missing.";
        case UserListFailure::NoPathValue:
            return "The registry key " + coreKey + " has no \"Path\" value naming the desktop sync software's folder.";
        case UserListFailure::PathNotText:
            return "The registry key " + coreKey +
                   " has no \"Path\" value naming the desktop sync software's folder: the value there is not text.";
        case UserListFailure::PathTooLong:
            return "The folder named by the \"Path\" value of " + coreKey + " is too long.";
        case UserListFailure::NoUsersFile:
            return "The desktop user list " + usersFile + " is missing.";
        case UserListFailure::UsersFileUnreadable:
            return "The desktop user list " + usersFile + " cannot be read; another program may have it open.";
        case UserListFailure::UsersFileTooShort:
            return "The desktop user list " + usersFile + " is damaged: it is shorter than its header.";
        case UserListFailure::UsersFileDamaged:
            return "The desktop user list " + usersFile + " is damaged: its user count is negative.";
    }
    // Reached only by a value outside the enumeration; with no default label, compilers can warn
    // when a new failure lacks its case.
    return "";
}
