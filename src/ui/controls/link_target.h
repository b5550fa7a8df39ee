// Opening a link's target: the shell first, then the program the system has registered for web pages, with the
// texts that say why it failed. Apart from the system's launcher nothing here needs Windows, so it is tested
// against the in-memory registry as well as the real one.
#pragma once

#include <optional>
#include <string>

#include "platform/registry_store.h"

namespace link_target {

// What opening reaches: the shell's "open" of a target and the start of a command line. Each gives the system's
// result, above 32 for success (the convention of ShellExecute and WinExec).
class Launcher {
  public:
    virtual ~Launcher() = default;
    virtual int Shell(const std::string& target, int show) = 0;
    virtual int RunCommand(const std::string& commandLine, int show) = 0;
};

// ShellExecute and WinExec (Windows only).
Launcher& SystemLauncher();

// Opens target through launcher's shell; when the shell cannot, runs the open command of the file type that
// HKEY_CLASSES_ROOT\.htm names with target on its command line. The last result (above 32: success).
int OpenLinkTarget(const std::string& target, int show, Launcher& launcher);

// The command line that opens target with an association's command: the command up to its "%1" placeholder
// (quoted or not), then a blank and the target.
std::string AssociationCommandLine(const std::string& command, const std::string& target);

// What a failed ShellExecute or WinExec result means, for the person.
std::string OpenErrorText(int code);

// The unnamed value of root\subkey as text; nothing when the key or a string value is missing or too long.
std::optional<std::string> QueryDefaultValue(platform::RegistryRoot root, const std::string& subkey);

}  // namespace link_target
