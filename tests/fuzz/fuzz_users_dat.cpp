// users.dat as any bytes at all: every lookup by index must stay inside the bytes read.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "hotsync/hotsync_user_list.h"
#include "hotsync/user_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CHotSyncUserList list(data, size, "core");
    if (!list.IsValid())
        return 0;
    // Each lookup walks from the first record; a few hundred indexes reach past anything 2048 bytes can hold.
    const std::int16_t count = list.GetCount();
    const std::int16_t walked = count < 300 ? count : 300;
    std::array<char, kUserNameCapacity> name{};
    std::array<char, CHotSyncUserList::kPathCapacity> path{};
    for (std::int16_t index = -1; index <= walked; ++index) {
        list.GetName(index, name.data(), name.size());
        list.GetFolder(index, name.data(), name.size());
        list.GetInstallFolderPath(index, path.data(), path.size());
        std::string line;
        FormatUserLine(list, index, line);
    }
    list.GetId(count);
    FindUser(list, "1");
    return 0;
}
