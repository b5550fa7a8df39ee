// Without a window system a message goes to standard error.
#include "platform/message_presenter.h"

#include <cstdio>

namespace platform {

void ShowDefaultErrorMessage(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

}  // namespace platform
