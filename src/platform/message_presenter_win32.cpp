// A modal message box owned by whichever window is active.
#include "platform/message_presenter.h"

#include <windows.h>

namespace platform {

void ShowDefaultErrorMessage(const std::string& text, const std::string& caption) {
    MessageBoxA(GetActiveWindow(), text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace platform
