// tavirel-convert --install-conduit and --remove-conduit: the photo-of-the-day conduit registered with the desktop
// sync software's Conduit Manager, or its registration removed, as the desktop program's Install and Uninstall do.
#pragma once

#include <ostream>

enum class ConduitAction { None, Install, Remove };

// Runs action, restarting a running HotSync Manager after a change, and says what happened in one line: on out
// with exit code 0 on success, on err with exit code 1 and the reason otherwise.
int RunConduitAction(ConduitAction action, std::ostream& out, std::ostream& err);
