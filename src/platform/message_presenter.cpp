// The sink switch shared by every platform; the user-interface thread is the only caller.
#include "platform/message_presenter.h"

#include <utility>

namespace platform {
namespace {

MessageSink& InstalledSink() {
    static MessageSink sink;
    return sink;
}

}  // namespace

void ShowErrorMessage(const std::string& text, const std::string& caption) {
    if (const MessageSink& sink = InstalledSink())
        sink(text, caption);
    else
        ShowDefaultErrorMessage(text, caption);
}

MessageSink SetMessageSink(MessageSink sink) {
    return std::exchange(InstalledSink(), std::move(sink));
}

}  // namespace platform
