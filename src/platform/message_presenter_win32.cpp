// A modal message box, its buttons and icon from the message, owned by the message's owner.
#include "platform/message_presenter.h"

#include <windows.h>

#include "platform/system_text.h"

namespace platform {

void* ActiveWindow() {
    return GetActiveWindow();
}

MessageAnswer ShowDefaultMessage(const Message& message) {
    UINT style = message.buttons == MessageButtons::YesNo ? MB_YESNO : MB_OK;
    if (message.icon == MessageIcon::Error)
        style |= MB_ICONERROR;
    else if (message.icon == MessageIcon::Exclamation)
        style |= MB_ICONEXCLAMATION;
    const int answer = MessageBoxW(static_cast<HWND>(message.owner), Utf8ToWide(message.text).c_str(),
                                   Utf8ToWide(message.caption).c_str(), style);
    if (message.buttons == MessageButtons::YesNo)
        return answer == IDYES ? MessageAnswer::Yes : MessageAnswer::No;
    return MessageAnswer::Ok;
}

}  // namespace platform
