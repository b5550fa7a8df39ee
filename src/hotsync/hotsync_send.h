// Queueing one handheld image file for a desktop user's next HotSync: what Send To HotSync and
// tavirel-convert --hotsync both do.
#pragma once

#include <cstdint>
#include <string>

#include "hotsync/hotsync_user_list.h"
#include "platform/replacing_write.h"

// The temporary file's path for a picture titled title: the system's temporary folder and the title made safe
// for a file name (MakeSafeFileName), then ".prc". Empty, with reason, when the system names no temporary folder
// or the path does not fit the 260-byte buffers the install queue works with (a longer one is refused, not cut).
std::string HotSyncTemporaryPath(const std::string& title, std::string& reason);

// Writes the file at the temporary path, copies it into the install folder of the user at index with the user's
// install flag raised, and deletes the temporary file. True only when the file reached the install folder and
// the flag was raised; otherwise false with reason naming the cause in words for a person.
bool SendToHotSync(CHotSyncUserList& users,
                   std::int16_t index,
                   const std::string& title,
                   const platform::FileWriter& write,
                   std::string& reason);
