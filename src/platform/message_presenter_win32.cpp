// A modal message box owned by whichever window is active.
#include "platform/message_presenter.h"

#include <windows.h>

#include "platform/system_text.h"

namespace platform {

void ShowDefaultErrorMessage(const std::string& text, const std::string& caption) {
    MessageBoxW(GetActiveWindow(), Utf8ToWide(text).c_str(), Utf8ToWide(caption).c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace platform
