// tavirel-convert: JPEG photos to handheld image files from the command line.
#include <iostream>
#include <string>
#include <vector>

#include "cli/convert_command.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunConvert(args, std::cout, std::cerr);
}
