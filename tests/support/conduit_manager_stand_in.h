// The stand-in Conduit Manager (tests/stand-ins/conduit_manager) in a Core folder: one of its builds put in place
// as CondMgr.dll with the switches and registrations a test wants, and what it was asked and holds read back.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/windows_program.h"

namespace testing_support {

class ConduitManagerStandIn {
  public:
    using Lines = std::vector<std::string>;

    // corePath: the Core folder, ending with a separator.
    explicit ConduitManagerStandIn(std::string corePath) : core_(std::move(corePath)) {}

    // Copies the build variant (CondMgr.dll, or CondMgr_without_<entry>.dll) from beside the test program into the
    // Core folder as CondMgr.dll, with an empty call log; false when it cannot be copied.
    bool Place(const Lines& switches = {}, const Lines& registrations = {}, const char* variant = "CondMgr.dll") const {
        if (!CopyFileA(BesideThisProgram(variant).c_str(), Path().c_str(), FALSE))
            return false;
        ForgetCalls();
        WriteLines(File("condmgr-switches.txt"), switches);
        WriteLines(File("condmgr-registrations.txt"), registrations);
        return true;
    }
    void ForgetCalls() const { DeleteFileA(File("condmgr-calls.txt").c_str()); }

    std::string File(const std::string& name) const { return core_ + name; }
    std::string Path() const { return File("CondMgr.dll"); }
    // Every call made, one line each ("CmInstallCreator Qrth 0"), and the creators registered, one line each.
    Lines Calls() const { return ReadLines(File("condmgr-calls.txt")); }
    Lines Registrations() const { return ReadLines(File("condmgr-registrations.txt")); }

  private:
    std::string core_;
};

}  // namespace testing_support
