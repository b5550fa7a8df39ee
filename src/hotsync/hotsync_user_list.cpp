// The users.dat walk, each user's folders under the Core folder, and queuing a file for a user's next HotSync.
#include "hotsync/hotsync_user_list.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "hotsync/disk_file.h"
#include "platform/file_handle.h"
#include "platform/path_tail.h"
#include "platform/system_text.h"
#include "settings/registry_key.h"
#include "settings/registry_paths.h"

namespace {

// Loads users.dat into memory once, at construction, and answers later queries by walking its
// variable-length records from the first one. Both constructors set the Core path, fill data_ and
// end in CheckCount, which alone turns valid_ true; until then the count is 0 and every index is
// refused. IDs, names and folders come through ReadRecord. Paths build up from the Core folder to
// the user's folder to the install folder, where CopyToInstall puts a file before raising the
// user's registry flag.
constexpr char kUsersFileName[] = "users.dat";
constexpr char kInstallFolderName[] = "install";
constexpr char kInstallFlagPrefix[] = "install";  // followed by the user's ID in decimal
constexpr std::size_t kNameCapacity = 100;        // what FindLastUser compares names in
constexpr std::uint16_t kEmptyTag = 0x0000;
constexpr std::uint16_t kLongTag = 0xFFFF;
// Both item sizes leave out the two-byte tag, which has been read by the time they are used.
constexpr std::size_t kLongItemSize = 31;
constexpr std::size_t kItemSize = 8;

// Reads users.dat's little-endian fields in order and refuses every step that would leave the bytes read.
class RecordCursor {
  public:
    RecordCursor(const std::vector<std::uint8_t>& data, std::size_t position) : data_(data), position_(position) {}

    bool Skip(std::size_t count) {
        // Subtracting instead of adding keeps a huge count from wrapping past the limit, and the
        // first test keeps the subtraction itself from wrapping. With 100 bytes and position 90, a
        // count of 20 exceeds the 10 left and the position stays put.
        if (position_ > data_.size() || count > data_.size() - position_)
            return false;
        position_ += count;
        return true;
    }
    bool Bytes(std::size_t count, const std::uint8_t*& bytes) {
        // The pointer is set even when the step is then refused, so it may be read only after a
        // true result. The clamp keeps it within the vector or at its end.
        bytes = data_.data() + std::min(position_, data_.size());
        return Skip(count);
    }
    bool Number(std::size_t width, std::uint32_t& value) {
        const std::uint8_t* bytes = nullptr;
        if (!Bytes(width, bytes))
            return false;
        value = 0;
        // Goes from the last byte down, as the lowest byte is stored first: 34 12 gives 0x12, then
        // 0x1234. A width above 4 would push the top bytes out of value.
        for (std::size_t i = width; i > 0; --i)
            value = (value << 8) | bytes[i - 1];
        return true;
    }

  private:
    const std::vector<std::uint8_t>& data_;
    std::size_t position_;
};

bool SkipTaggedItems(RecordCursor& cursor) {
    std::uint32_t count = 0;
    if (!cursor.Number(2, count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t tag = 0;
        if (!cursor.Number(2, tag))
            return false;
        // The tag alone decides how much follows. A list of two items tagged 0x0000 and 0x0005
        // takes 2 bytes of count, 2 for the first item and 2 + 8 for the second, 14 in all.
        std::size_t size = tag == kEmptyTag ? 0 : tag == kLongTag ? kLongItemSize : kItemSize;
        if (!cursor.Skip(size))
            return false;
    }
    return true;
}

// A folder name (UTF-8, where no byte of a longer character looks like a separator) that stays one folder below
// the Core folder.
bool IsPlainFolderName(const std::string& text) {
    // These two hold no separator, so the character search below would let them through, and they
    // would lead to the Core folder itself or its parent.
    if (text == "." || text == "..")
        return false;
    // The explicit length 4 keeps the zero among the characters searched for; without it the
    // string would end at the colon.
    return text.find_first_of(std::string("\\/:\0", 4)) == std::string::npos;
}

// Walks one whole record; with a record to fill, keeps its ID, name and folder. False when the record runs past
// the bytes read.
bool WalkRecord(RecordCursor& cursor, HotSyncUserRecord* record) {
    std::uint32_t id = 0;
    std::uint32_t nameLength = 0;
    std::uint32_t folderLength = 0;
    std::uint32_t blockLength = 0;
    const std::uint8_t* name = nullptr;
    const std::uint8_t* folder = nullptr;
    // The order of the chain is the record's layout, and each length must be read before the bytes
    // it measures. The chain stops at the first refused step. A record whose texts, block and
    // lists are all empty still takes 18 bytes: 4 + 1 + 1 + 2 + 4 + 2 + 2 + 2.
    bool whole = cursor.Number(4, id) && cursor.Number(1, nameLength) && cursor.Bytes(nameLength, name) &&
                 cursor.Number(1, folderLength) && cursor.Bytes(folderLength, folder) && cursor.Skip(2) &&
                 cursor.Number(4, blockLength) && cursor.Skip(blockLength) && SkipTaggedItems(cursor) &&
                 SkipTaggedItems(cursor) && cursor.Skip(2);
    // Records that are merely passed over leave here, before any text is converted.
    if (!whole || record == nullptr)
        return whole;
    record->userId = static_cast<std::int32_t>(id);
    // The texts are in the ANSI code page, cut to what the desktop's own 32-byte buffers hold.
    constexpr std::size_t kStoredLimit = 31;
    const std::string userName = platform::AnsiToUtf8(
        std::string(reinterpret_cast<const char*>(name), std::min<std::size_t>(nameLength, kStoredLimit)));
    // One byte is held back so that the zero already in the caller's blank record still ends the
    // name; UTF-8 can be longer than the ANSI text it came from.
    std::memcpy(record->userName.data(), userName.data(), std::min(userName.size(), record->userName.size() - 1));
    // A folder holding a zero byte becomes a lone zero, which IsPlainFolderName refuses.
    // Converting it as it is would let the text end early as a C string and name another folder.
    const std::string folderName =
        std::string(reinterpret_cast<const char*>(folder), folderLength).find('\0') == std::string::npos
            ? platform::AnsiToUtf8(std::string(reinterpret_cast<const char*>(folder), folderLength))
            : std::string(1, '\0');
    // Unlike the user name, a folder that is too long is refused, not cut. The record still counts
    // as whole, so its ID and name stay available and later records can be reached.
    record->folderUsable =
        folderLength <= kStoredLimit && folderName.size() < record->folderName.size() && IsPlainFolderName(folderName);
    if (record->folderUsable)
        std::memcpy(record->folderName.data(), folderName.data(), folderName.size());
    return true;
}

// Copies text into out when it fits with its terminating zero.
int CopyOut(const char* text, char* out, std::size_t capacity) {
    std::size_t length = std::strlen(text);
    if (out == nullptr || length >= capacity)
        return 1;
    std::memcpy(out, text, length + 1);
    return 0;
}

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && path.back() == kPathSeparator;
}

}  // namespace

CHotSyncUserList::CHotSyncUserList() {
    CRegistryKey core(kCurrentUser, kPilotCoreKeyPath, false);
    if (!core.IsOpen()) {
        failure_ = UserListFailure::NoCoreKey;
        return;
    }
    std::array<char, kPathCapacity> path{};
    switch (core.ReadTextValue(path.data(), static_cast<std::uint32_t>(path.size()), "Path")) {
        case CRegistryKey::TextRead::Done:
            break;
        case CRegistryKey::TextRead::Missing:
            failure_ = UserListFailure::NoPathValue;
            return;
        case CRegistryKey::TextRead::NotText:
            failure_ = UserListFailure::PathNotText;
            return;
        case CRegistryKey::TextRead::TooLong:
            failure_ = UserListFailure::PathTooLong;
            return;
    }
    // SetCorePath has already recorded the reason in failure_.
    if (!SetCorePath(path.data()))
        return;
    CFilePath usersPath;
    if (usersPath.Set((std::string(corePath_.data()) + kUsersFileName).c_str()) != 0) {
        failure_ = UserListFailure::PathTooLong;
        return;
    }
    CDiskFile file(usersPath);
    if (!file.Exists()) {
        failure_ = UserListFailure::NoUsersFile;
        return;
    }
    std::uint64_t size = 0;
    if (file.Open(kOpenRead) != 0 || file.GetSize(size) != 0) {
        failure_ = UserListFailure::UsersFileUnreadable;
        return;
    }
    // A file larger than kMaxFileSize is loaded up to that size; a record that runs past the cut
    // fails later, when it is walked.
    data_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxFileSize)));
    const auto count = static_cast<std::uint32_t>(data_.size());
    if (file.Read(data_.data(), count) != 0) {
        data_.clear();
        failure_ = UserListFailure::UsersFileUnreadable;
        return;
    }
    file.Close();
    if (data_.size() < kHeaderSize) {
        data_.clear();
        failure_ = UserListFailure::UsersFileTooShort;
        return;
    }
    // The size check has to come first, because CheckCount reads data_[1] without testing the
    // length.
    CheckCount();
}

// Builds the list from bytes in memory, with no registry or file access. The path is checked
// first, so a bad path is the failure reported even when the bytes are bad too. The bytes are
// copied, and the caller may release them afterwards.
CHotSyncUserList::CHotSyncUserList(const std::uint8_t* bytes, std::size_t size, const char* corePath) {
    if (!SetCorePath(corePath))
        return;
    if (bytes == nullptr || size < kHeaderSize) {
        failure_ = UserListFailure::UsersFileTooShort;
        return;
    }
    data_.assign(bytes, bytes + std::min(size, kMaxFileSize));
    CheckCount();
}

void CHotSyncUserList::CheckCount() {
    // The count is a signed 16-bit number; below zero the file is damaged, not empty.
    if ((data_[1] & 0x80) != 0) {
        data_.clear();
        failure_ = UserListFailure::UsersFileDamaged;
        return;
    }
    // Only the sign has been checked. A count greater than the records present still passes, and
    // ReadRecord fails at the first record that is not whole.
    valid_ = true;
}

bool CHotSyncUserList::SetCorePath(const char* path) {
    std::string text = path != nullptr ? path : "";
    if (text.empty()) {
        // An empty folder would put users.dat and the install folders at the root of the current drive.
        failure_ = UserListFailure::NoPathValue;
        return false;
    }
    // The separator is added before the fit is tested, so it counts against the buffer; the path
    // builders rely on corePath_ ending in one.
    if (!EndsWithSeparator(text))
        text += kPathSeparator;
    if (CopyOut(text.c_str(), corePath_.data(), corePath_.size()) != 0) {
        failure_ = UserListFailure::PathTooLong;
        return false;
    }
    return true;
}

bool CHotSyncUserList::IsValid() const {
    return valid_;
}

std::int16_t CHotSyncUserList::GetCount() const {
    if (!valid_)
        return 0;
    // The low byte comes first: 2C 01 gives 0x012C, or 300. CheckCount has ruled out the top bit,
    // so the result is never negative.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(data_[0] | (data_[1] << 8)));
}

int CHotSyncUserList::ReadRecord(std::int16_t index, HotSyncUserRecord& record) const {
    if (index < 0 || index >= GetCount())
        return 1;
    RecordCursor cursor(data_, kHeaderSize);
    // Nothing is remembered between calls. Index 3 passes over three records and reads the fourth,
    // and a damaged record makes all after it unreachable.
    for (std::int16_t i = 0; i < index; ++i) {
        if (!WalkRecord(cursor, nullptr))
            return 1;
    }
    // Filled apart from the caller's record, which therefore stays unchanged on failure. The
    // braces blank it, which WalkRecord needs for the zeros that end its texts.
    HotSyncUserRecord read{};
    if (!WalkRecord(cursor, &read))
        return 1;
    record = read;
    return 0;
}

std::int16_t CHotSyncUserList::FindLastUser() const {
    CRegistryKey preferences(kCurrentUser, kPilotPreferencesKeyPath, false);
    std::array<char, kNameCapacity> lastUser{};
    if (!preferences.IsOpen() ||
        preferences.ReadText(lastUser.data(), static_cast<std::uint32_t>(lastUser.size()), "LastUserName") != 0)
        return -1;
    for (std::int16_t index = 0; index < GetCount(); ++index) {
        std::array<char, kNameCapacity> name{};
        // A record that cannot be read ends the walk for every later index too.
        if (GetName(index, name.data(), name.size()) != 0)
            break;
        // The comparison is exact, case included, and the first of several equal names wins.
        if (std::strcmp(name.data(), lastUser.data()) == 0)
            return index;
    }
    return -1;
}

std::int32_t CHotSyncUserList::GetId(std::int16_t index) const {
    HotSyncUserRecord record{};
    // A result of 0 also stands for an index out of range or a record that cannot be read.
    return ReadRecord(index, record) == 0 ? record.userId : 0;
}

int CHotSyncUserList::GetName(std::int16_t index, char* out, std::size_t capacity) const {
    HotSyncUserRecord record{};
    if (ReadRecord(index, record) != 0)
        return 1;
    return CopyOut(record.userName.data(), out, capacity);
}

int CHotSyncUserList::GetFolder(std::int16_t index, char* out, std::size_t capacity) const {
    HotSyncUserRecord record{};
    if (ReadRecord(index, record) != 0 || !record.folderUsable)
        return 1;
    return CopyOut(record.folderName.data(), out, capacity);
}

int CHotSyncUserList::GetUserFolderPath(std::int16_t index, char* out, std::size_t capacity) const {
    std::array<char, kNameCapacity> folder{};
    int result = GetFolder(index, folder.data(), folder.size());
    if (result != 0)
        return result;
    std::string path = std::string(corePath_.data()) + folder.data();
    if (!EndsWithSeparator(path))
        path += kPathSeparator;
    // A caller's larger buffer does not raise the limit: the path must fit kPathCapacity, the size
    // of the buffers it passes through here.
    return CopyOut(path.c_str(), out, std::min(capacity, kPathCapacity));
}

int CHotSyncUserList::GetInstallFolderPath(std::int16_t index, char* out, std::size_t capacity) const {
    std::array<char, kPathCapacity> folder{};
    int result = GetUserFolderPath(index, folder.data(), folder.size());
    if (result != 0)
        return result;
    std::string path = std::string(folder.data()) + kInstallFolderName + kPathSeparator;
    return CopyOut(path.c_str(), out, std::min(capacity, kPathCapacity));
}

int CHotSyncUserList::SetInstallFlag(std::int16_t index) {
    HotSyncUserRecord record{};
    if (ReadRecord(index, record) != 0)
        return 1;
    // The ID is signed, so stored bytes FF FF FF FF give the value name install-1, while 1234
    // gives install1234.
    const std::string name = std::string(kInstallFlagPrefix) + std::to_string(record.userId);
    CRegistryKey hotSyncManager(kCurrentUser, kPilotHotSyncManagerKeyPath, false);
    if (!hotSyncManager.IsOpen())
        return 1;
    return hotSyncManager.WriteDword(1, name.c_str()) == 0 ? 0 : 1;
}

int CHotSyncUserList::CreateInstallFolder(std::int16_t index) {
    std::array<char, kPathCapacity> folder{};
    int result = GetInstallFolderPath(index, folder.data(), folder.size());
    if (result != 0)
        return result;
    // Here a folder that cannot be created is a failure, whereas CopyToInstall ignores that result
    // and lets the copy decide.
    return platform::CreateFolder(folder.data()) ? 0 : 1;
}

int CHotSyncUserList::CopyToInstall(std::int16_t index, const char* sourcePath) {
    if (sourcePath == nullptr)
        return 1;
    // The destination keeps the source's name and extension; its folder is dropped.
    const std::string source = sourcePath;
    const std::string fileName = platform::FileNameOf(source);
    std::array<char, kPathCapacity> folder{};
    int result = GetInstallFolderPath(index, folder.data(), folder.size());
    if (result != 0)
        return result;
    platform::CreateFolder(folder.data());  // an install folder that exists already is fine
    std::string destination = std::string(folder.data()) + fileName;
    // The name and length tests come before the copy in the chain, so an empty name or a path of
    // 260 bytes or more never reaches the file system.
    bool copied = !fileName.empty() && destination.size() < kPathCapacity &&
                  platform::CopyFileReplacing(source.c_str(), destination.c_str());
    int flag = SetInstallFlag(index);
    // 0 needs both the copy and the flag; 1 does not tell which of them failed.
    return copied ? flag : 1;
}
