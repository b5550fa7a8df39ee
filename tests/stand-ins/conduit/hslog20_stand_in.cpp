// Stand-in HotSync log: records each entry as "log <activity> <text>".
#include <cstdint>
#include <string>

#include "stand-ins/conduit/stand_in_recorder.h"

extern "C" std::int32_t __cdecl HotSyncLogAdd(const char* text, std::int32_t activity, std::int32_t flags) {
    stand_in::RecordLine("log " + std::to_string(activity) + " " + std::to_string(flags) + " " + text);
    return 0;
}
