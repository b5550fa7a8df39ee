// UsersDatBuilder: the bytes of a users.dat, header and records, as the desktop sync software lays them out.
#include "support/users_dat_builder.h"

namespace testing_support {

// Builds a users.dat image in memory. Add and Count only store what the test wants, and Bytes then
// writes the header and each record in the order added, numbers low byte first. RecordSize adds up
// the same layout separately, sharing only PayloadSize, so a change to the record in Bytes must be
// repeated there.
UsersDatUser User(std::int32_t id, std::string name, std::string folder) {
    UsersDatUser user;
    user.id = id;
    user.name = std::move(name);
    user.folder = std::move(folder);
    return user;
}

namespace {

// Writes the low width bytes, lowest first: 0x0102 with width 2 gives 02 01.
void PutNumber(std::vector<std::uint8_t>& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Counts the bytes after the tag itself: the list {0x0000, 0xFFFF} takes 2 + 2 + 2 + 31 = 37 bytes
// with its count.
std::size_t PayloadSize(std::uint16_t tag) {
    return tag == 0x0000 ? 0 : tag == 0xFFFF ? 31 : 8;
}

// Payload bytes read as tags 0xA5A5 with 8 bytes each, so a reader that skips the wrong amount loses its place.
void PutTags(std::vector<std::uint8_t>& out, const std::vector<std::uint16_t>& tags) {
    PutNumber(out, static_cast<std::uint32_t>(tags.size()), 2);
    for (std::uint16_t tag : tags) {
        PutNumber(out, tag, 2);
        out.insert(out.end(), PayloadSize(tag), 0xA5);
    }
}

}  // namespace

UsersDatBuilder& UsersDatBuilder::Add(UsersDatUser user) {
    users_.push_back(std::move(user));
    return *this;
}

// Changes only the header: Bytes still writes every added user, so a test can make the count
// disagree with the records. -1 is written as FF FF.
UsersDatBuilder& UsersDatBuilder::Count(std::int16_t count) {
    count_ = count;
    return *this;
}

std::vector<std::uint8_t> UsersDatBuilder::Bytes() const {
    std::vector<std::uint8_t> out;
    PutNumber(out, static_cast<std::uint16_t>(count_.value_or(static_cast<std::int16_t>(users_.size()))), 2);
    // With the two count bytes this filler puts the first record at offset 13.
    out.insert(out.end(), 11, 0x5A);
    for (const UsersDatUser& user : users_) {
        PutNumber(out, static_cast<std::uint32_t>(user.id), 4);
        // The length has one byte, so a name or folder must not exceed 255 bytes.
        out.push_back(static_cast<std::uint8_t>(user.name.size()));
        out.insert(out.end(), user.name.begin(), user.name.end());
        out.push_back(static_cast<std::uint8_t>(user.folder.size()));
        out.insert(out.end(), user.folder.begin(), user.folder.end());
        out.insert(out.end(), 2, 0x5A);
        PutNumber(out, static_cast<std::uint32_t>(user.block.size()), 4);
        out.insert(out.end(), user.block.begin(), user.block.end());
        PutTags(out, user.firstTags);
        PutTags(out, user.secondTags);
        out.insert(out.end(), 2, 0x5A);
    }
    return out;
}

std::size_t UsersDatBuilder::RecordSize(const UsersDatUser& user) {
    // The fixed parts come to 18 bytes; a 3-byte name and a 4-byte folder with nothing else make
    // 25.
    std::size_t size = 4 + 1 + user.name.size() + 1 + user.folder.size() + 2 + 4 + user.block.size() + 2 + 2 + 2;
    for (std::uint16_t tag : user.firstTags)
        size += 2 + PayloadSize(tag);
    for (std::uint16_t tag : user.secondTags)
        size += 2 + PayloadSize(tag);
    return size;
}

}  // namespace testing_support
