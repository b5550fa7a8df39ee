// CHotSyncUserList: the desktop sync software's users from its users.dat, and the install queue of each user.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A user's name or folder name in UTF-8: 31 bytes of the ANSI code page as users.dat stores them, each of which
// can take three bytes in UTF-8, and the terminating zero.
inline constexpr std::size_t kUserNameCapacity = 3 * 31 + 1;

// One user as users.dat describes it, its texts converted from the ANSI code page to UTF-8; filled with zeros
// before each read.
struct HotSyncUserRecord {
    std::int32_t userId;
    std::array<char, kUserNameCapacity> userName;    // cut to 31 stored bytes when longer, always terminated
    std::array<char, kUserNameCapacity> folderName;  // empty when folderUsable is false
    // False when the stored folder name is longer than 31 bytes or could name a folder outside the Core folder
    // (a separator, "." or "..", a zero byte); that user's folder operations then fail.
    bool folderUsable;
};

// Why a list is not valid; the command line names it to the person.
enum class UserListFailure {
    None,
    NoCoreKey,            // no Software\U.S. Robotics\Pilot Desktop\Core key
    NoPathValue,          // the Core key has no "Path" value, or an empty one
    PathNotText,          // the "Path" value is a number or bytes, so it names no folder
    PathTooLong,          // the "Path" folder does not leave room for the file names under it
    NoUsersFile,          // no users.dat in that folder
    UsersFileUnreadable,  // users.dat cannot be opened (in use elsewhere) or read
    UsersFileTooShort,    // users.dat is shorter than its 13-byte header
    UsersFileDamaged,     // users.dat's user count is negative
};

// Operations by index take a signed 16-bit index, valid from 0 to below GetCount, and give 0 for success and 1 for
// failure; on failure they write nothing. users.dat is read once, when the list is built, and never held open.
class CHotSyncUserList {
  public:
    static constexpr std::size_t kMaxFileSize = 2048;  // only this much of users.dat is read
    static constexpr std::size_t kHeaderSize = 13;
    static constexpr std::size_t kPathCapacity = 260;  // folder paths, with their terminating zero

    // Reads users.dat from the folder that the Core key's "Path" value names.
    CHotSyncUserList();
    // A list over users.dat contents already in memory (at most kMaxFileSize of them are kept) and a Core folder.
    CHotSyncUserList(const std::uint8_t* bytes, std::size_t size, const char* corePath);
    CHotSyncUserList(const CHotSyncUserList&) = delete;
    CHotSyncUserList& operator=(const CHotSyncUserList&) = delete;

    virtual ~CHotSyncUserList() = default;
    virtual bool IsValid() const;
    // The user count stored in users.dat, as stored (a negative count makes the list invalid); 0 for an invalid
    // list. Records that the bytes read do not
    // hold completely count, but their indexes fail.
    virtual std::int16_t GetCount() const;
    // The index of the user named exactly by the Preferences key's "LastUserName", or -1.
    virtual std::int16_t FindLastUser() const;
    // The user's ID; 0 when the record cannot be read.
    virtual std::int32_t GetId(std::int16_t index) const;
    virtual int GetName(std::int16_t index, char* out, std::size_t capacity) const;
    virtual int GetFolder(std::int16_t index, char* out, std::size_t capacity) const;
    // The Core folder, the user's folder name and a separator; the Core folder itself for an empty folder name.
    virtual int GetUserFolderPath(std::int16_t index, char* out, std::size_t capacity) const;
    // The user's folder path followed by "install" and a separator.
    virtual int GetInstallFolderPath(std::int16_t index, char* out, std::size_t capacity) const;
    // Sets "install" + the decimal ID to 1 in the HotSync Manager key, which is opened only, never created.
    virtual int SetInstallFlag(std::int16_t index);
    // 0 when the install folder was made; 1 when not, also when it exists already.
    virtual int CreateInstallFolder(std::int16_t index);
    // Copies the file into the user's install folder under its own name, replacing a file of that name, and
    // raises the install flag. 1 when the file was not copied (the flag is raised all the same) or the flag was not.
    virtual int CopyToInstall(std::int16_t index, const char* sourcePath);

    // Walks users.dat to the record at index; 1 for an invalid index or a record the bytes read do not hold whole.
    int ReadRecord(std::int16_t index, HotSyncUserRecord& record) const;
    UserListFailure GetFailure() const { return failure_; }
    // The Core folder, ending with a separator; empty when "Path" could not be read.
    const char* GetCorePath() const { return corePath_.data(); }

  private:
    bool SetCorePath(const char* path);
    // Makes the list valid unless the header's user count is negative.
    void CheckCount();

    bool valid_ = false;
    std::vector<std::uint8_t> data_;  // the first kMaxFileSize bytes of users.dat at most
    std::array<char, kPathCapacity> corePath_{};
    UserListFailure failure_ = UserListFailure::None;
};
