// tavirel-convert: JPEG photos to handheld image files from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "cli/convert_command.h"

#ifdef _WIN32
#include "cli/console_output.h"

// The arguments come from the wide command line, so names in any script arrive whole; the lines go out as
// UTF-8 or to the console as its own text.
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
#else
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunConvert(args, std::cout, std::cerr);
}
#endif
