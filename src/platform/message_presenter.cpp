// The presenter switch shared by every platform.
#include "platform/message_presenter.h"

#include <utility>

namespace platform {
namespace {

// Keeps the installed presenter in one function-local static, built on first use, which
// ShowMessage reads and SetMessagePresenter swaps. While it is empty, messages go to
// ShowDefaultMessage.
MessagePresenter& InstalledPresenter() {
    static MessagePresenter presenter;
    return presenter;
}

}  // namespace

MessageAnswer ShowMessage(const Message& message) {
    if (const MessagePresenter& presenter = InstalledPresenter())
        return presenter(message);
    return ShowDefaultMessage(message);
}

void ShowErrorMessage(const std::string& text, const std::string& caption) {
    Message message;
    message.owner = ActiveWindow();
    message.text = text;
    message.caption = caption;
    message.icon = MessageIcon::Error;
    ShowMessage(message);
}

MessagePresenter SetMessagePresenter(MessagePresenter presenter) {
    // The earlier presenter is handed back so that the caller can install it again later.
    return std::exchange(InstalledPresenter(), std::move(presenter));
}

}  // namespace platform
