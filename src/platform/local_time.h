// The local calendar time of a moment, through the thread-safe call each system has for it.
#pragma once

#include <ctime>

namespace platform {

// now in the local time zone.
inline std::tm LocalTime(std::time_t now) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

}  // namespace platform
