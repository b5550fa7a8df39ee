// The conduit options where there is no desktop sync software to register with: RunConvert refuses them first,
// so these only keep the calls the same on every system.
#include "cli/conduit_command.h"
#include "cli/photo_source_command.h"

int RunConduitAction(ConduitAction action, std::ostream& out, std::ostream& err) {
    (void)action;
    (void)out;
    err << "tavirel-convert: the photo-of-the-day conduit is registered on Windows only\n";
    return 2;
}

int RunPhotoSource(const std::string& source, bool install, std::ostream& out, std::ostream& err) {
    (void)source;
    (void)install;
    (void)out;
    err << "tavirel-convert: the photo-of-the-day conduit's photo source is stored on Windows only\n";
    return 2;
}
