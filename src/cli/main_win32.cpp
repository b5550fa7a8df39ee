// tavirel-convert on Windows: the arguments from the wide command line, so names in any script arrive whole, and
// the lines out as UTF-8 or to the console as its own text.
#include <ostream>

#include "cli/console_output.h"
#include "cli/convert_command.h"

int main() {
    ConsoleOutput output(STD_OUTPUT_HANDLE);
    ConsoleOutput errors(STD_ERROR_HANDLE);
    std::ostream out(&output);
    std::ostream err(&errors);
    const int code = RunConvert(CommandLineArguments(), out, err);
    out.flush();
    err.flush();
    return code;
}
