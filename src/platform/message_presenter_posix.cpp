// Without a window system a message goes to standard error, and a question is answered No: nobody can say Yes.
#include "platform/message_presenter.h"

#include <cstdio>

namespace platform {

void* ActiveWindow() {
    return nullptr;
}

MessageAnswer ShowDefaultMessage(const Message& message) {
    std::fprintf(stderr, "%s: %s\n", message.caption.c_str(), message.text.c_str());
    return message.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

}  // namespace platform
