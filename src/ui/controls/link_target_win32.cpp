// The system's launcher: ShellExecute's "open" and WinExec.
#include "ui/controls/link_target.h"

#include <windows.h>

#include <shellapi.h>

namespace link_target {
namespace {

// Passes both requests straight to the ANSI shell and process calls and hands their numbers back
// as int; it keeps no state, so the one static instance below can serve all callers.
class ShellLauncher : public Launcher {
  public:
    int Shell(const std::string& target, int show) override {
        // ShellExecuteA returns a number dressed as an HINSTANCE, hence the step through INT_PTR.
        return static_cast<int>(
            reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, "open", target.c_str(), nullptr, nullptr, show)));
    }
    int RunCommand(const std::string& commandLine, int show) override {
        return static_cast<int>(WinExec(commandLine.c_str(), static_cast<UINT>(show)));
    }
};

}  // namespace

Launcher& SystemLauncher() {
    static ShellLauncher launcher;
    return launcher;
}

}  // namespace link_target
