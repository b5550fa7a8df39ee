// The conduit's identity as the HotSync Manager asks for it, and the action choices of its configuration.
#pragma once

#include <cstddef>
#include <cstdint>

namespace conduit {

inline constexpr char kConduitName[] = "Quoreth Photo of the Day";
inline constexpr std::int32_t kConduitVersion = 0x100;
inline constexpr std::int32_t kMfcVersion = 0x500;

// Actions as the HotSync Manager codes them.
inline constexpr std::int32_t kActionFetch = 0;
inline constexpr std::int32_t kActionFetchToo = 1;
inline constexpr std::int32_t kActionDoNothing = 6;

// Preference kinds written by the configuration.
inline constexpr std::int32_t kPreferenceUnchanged = 0;
inline constexpr std::int32_t kPreferencePermanent = 1;
inline constexpr std::int32_t kPreferenceNextSyncOnly = 2;

// Byte offsets in the sync preference record the host hands to the configuration.
inline constexpr std::size_t kPreferenceKindOffset = 516;
inline constexpr std::size_t kPreferenceActionOffset = 520;

// Results of GetConduitInfo.
inline constexpr std::int32_t kInfoUnknownType = 0x1070;
inline constexpr std::int32_t kInfoNoBuffer = 0x1071;
inline constexpr std::int32_t kInfoBadSize = 0x1073;
inline constexpr std::int32_t kInfoNoRequest = 0x1074;
inline constexpr std::int32_t kInfoBadRequest = 0x1075;
inline constexpr std::int32_t kInfoNoSizePointer = 0x1077;

// Clears all length bytes of buffer and copies the name into it, cut to length - 1 characters. A length of 0
// leaves the buffer untouched. Always 0.
std::int32_t CopyConduitName(char* buffer, std::uint16_t length);

// Answers the HotSync Manager's info request (0 name, 1 MFC version, 2 default action). request is the
// conduit-info request record (version 1, size 80 in its first two 32-bit fields). *size is never changed.
// An info type 0 request with an output size of 0, where not even the terminating zero fits, is a bad size.
std::int32_t AnswerConduitInfo(std::int32_t info_type, const void* request, void* output, const std::uint32_t* size);

// The dialog choice shown first for the current action; -1 keeps the dialog's own initial choice.
int PreselectedChoice(std::int32_t action);
// The action stored for the confirmed choice index (0 to 3).
std::int32_t ActionForChoice(int choice);

}  // namespace conduit
