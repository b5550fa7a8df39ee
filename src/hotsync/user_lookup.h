// What the command line needs to name the desktop users: lookup by name or index, the listing line, and why a user
// list could not be read.
#pragma once

#include <cstdint>
#include <string>

#include "hotsync/hotsync_user_list.h"

// The user whose name is exactly text (case counts); failing that, the user whose index text is in decimal. -1 when
// neither names a readable user.
std::int16_t FindUser(const CHotSyncUserList& list, const std::string& text);

// text as a line may show it: a TAB, CR or LF becomes \t, \r or \n, any other control character (below 0x20, and
// 0x7F) \xHH; everything else, backslashes and letters of the code page included, stays as it is.
std::string EscapeControlCharacters(const std::string& text);

// "INDEX<TAB>ID<TAB>NAME<TAB>INSTALL FOLDER" for one user, the name and folder with their control characters
// escaped; false, with line left alone, when the record or its
// install folder cannot be had.
bool FormatUserLine(const CHotSyncUserList& list, std::int16_t index, std::string& line);

// One sentence naming what is missing when a user list is not valid; empty for a valid list.
std::string DescribeUserListFailure(const CHotSyncUserList& list);
