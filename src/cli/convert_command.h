// tavirel-convert as a function: the whole command, so that tests run it in-process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs the command on args (without the program name). Progress lines go to out, warnings and errors to err.
// Returns 0 when every photo was converted, 1 when some photo failed (the others are still converted), 2 for a
// bad argument (nothing converted).
int RunConvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
