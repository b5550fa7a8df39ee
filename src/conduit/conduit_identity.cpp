// Plain answers, kept apart from the exports so they build and are tested without Windows.
#include "conduit/conduit_identity.h"

#include <algorithm>
#include <cstring>

namespace conduit {
namespace {

// Answers the host's questions by copying fixed values into its buffers, and translates between
// stored actions and dialog choices. An info request passes its pointer, record and size checks
// before any output is written, so a refused one leaves the output untouched.
constexpr std::int32_t kRequestVersion = 1;
constexpr std::uint32_t kRequestSize = 80;

// length must be at least 1, because length - 1 would wrap at 0; both callers rule that out first.
// With length 8, seven characters, "Quoreth", are copied and the terminator goes to index 7.
void CopyTruncated(char* buffer, std::size_t length) {
    const std::size_t count = std::min(std::strlen(kConduitName), length - 1);
    std::memcpy(buffer, kConduitName, count);
    buffer[count] = '\0';
}

}  // namespace

std::int32_t CopyConduitName(char* buffer, std::uint16_t length) {
    if (length == 0)
        return 0;
    std::memset(buffer, 0, length);
    CopyTruncated(buffer, length);
    return 0;
}

std::int32_t AnswerConduitInfo(std::int32_t info_type, const void* request, void* output, const std::uint32_t* size) {
    if (!output)
        return kInfoNoBuffer;
    if (!size)
        return kInfoNoSizePointer;
    switch (info_type) {
        case 0: {
            if (!request)
                return kInfoNoRequest;
            std::int32_t version = 0;
            std::uint32_t request_size = 0;
            std::memcpy(&version, request, sizeof version);
            std::memcpy(&request_size, static_cast<const char*>(request) + sizeof version, sizeof request_size);
            if (version != kRequestVersion || request_size != kRequestSize)
                return kInfoBadRequest;
            if (*size == 0)
                return kInfoBadSize;
            CopyTruncated(static_cast<char*>(output), *size);
            return 0;
        }
        case 1:
        case 2: {
            // Numeric answers need exactly four bytes; a larger buffer is refused too.
            if (*size != sizeof(std::int32_t))
                return kInfoBadSize;
            const std::int32_t answer = info_type == 1 ? kMfcVersion : kActionFetch;
            std::memcpy(output, &answer, sizeof answer);
            return 0;
        }
        default:
            return kInfoUnknownType;
    }
}

int PreselectedChoice(std::int32_t action) {
    if (action == kActionFetch)
        return 0;
    // The dialog's SetChoice ignores -1, so its initial choice 0 stays, and confirming that stores
    // kActionFetch instead.
    if (action == kActionFetchToo)
        return -1;
    return 3;
}

std::int32_t ActionForChoice(int choice) {
    // Choices 1 to 3 all store action 6, which PreselectedChoice later shows as choice 3.
    return choice == 0 ? kActionFetch : kActionDoNothing;
}

}  // namespace conduit
