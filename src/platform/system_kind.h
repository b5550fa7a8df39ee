// Which system the programs are built for, for the few choices portable code makes by it (the desktop sync
// software, the path separator): the one place outside the build files that asks.
#pragma once

namespace platform {

#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

}  // namespace platform
