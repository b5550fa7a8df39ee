// Lays out a users.dat byte for byte: the header, then each user's record with its skipped parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct UsersDatUser {
    std::int32_t id = 0;
    std::string name;
    std::string folder;
    std::vector<std::uint8_t> block;       // the skipped block after the folder name
    std::vector<std::uint16_t> firstTags;  // tagged items; each tag's payload is filled in by its kind
    std::vector<std::uint16_t> secondTags;
};

// A user with an ID, a name and a folder, and nothing in the skipped block or the tag lists.
UsersDatUser User(std::int32_t id, std::string name, std::string folder);

class UsersDatBuilder {
  public:
    UsersDatBuilder& Add(UsersDatUser user);
    // The count written at offset 0; without it, the number of users added.
    UsersDatBuilder& Count(std::int16_t count);
    std::vector<std::uint8_t> Bytes() const;

    // The size of one user's record as laid out.
    static std::size_t RecordSize(const UsersDatUser& user);

  private:
    std::vector<UsersDatUser> users_;
    std::optional<std::int16_t> count_;
};

}  // namespace testing_support
