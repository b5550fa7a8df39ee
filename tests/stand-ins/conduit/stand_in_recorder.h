// What the stand-in SYNC20.dll and HSLOG20.dll share: one text log of every call, and settings from the
// environment, so that a harness in the same process can steer them and read back what they saw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stand_in {

// Appends one line to the file named by TAVIREL_STAND_IN_LOG (nothing when it is unset). Line breaks inside
// line are written as \n so that every call stays on one line.
void RecordLine(const std::string& line);

// The bytes as lower-case hex digits, two a byte.
std::string Hex(const void* bytes, std::size_t count);

// The number in environment variable name (decimal or 0x hex), or fallback when it is unset.
std::int32_t Setting(const char* name, std::int32_t fallback);
bool HasSetting(const char* name);

}  // namespace stand_in
