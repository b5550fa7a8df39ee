// tavirel-convert run in-process, with what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/convert_command.h"

namespace testing_support {

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Both streams are local to the call, so each run starts with empty texts and a test sees only
// what its own arguments made RunConvert print.
inline RunResult Convert(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    RunResult run;
    run.code = RunConvert(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace testing_support
