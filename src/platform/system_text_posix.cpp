// Outside Windows the sync software's stand-in keeps its texts in UTF-8 already.
#include "platform/system_text.h"

namespace platform {

std::string AnsiToUtf8(const std::string& text) {
    return text;
}

}  // namespace platform
