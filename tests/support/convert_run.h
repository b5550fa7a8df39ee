// tavirel-convert run in-process, with what it printed; the photo its tests convert; and the short names those
// tests use (`using namespace convert_test;`).
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cli/convert_command.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

namespace testing_support {

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

inline RunResult Convert(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    RunResult run;
    run.code = RunConvert(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// A photo with detail everywhere, so that a shifted window or other settings give other bytes; another seed
// gives another photo of the same size.
inline std::vector<std::uint8_t> DetailedPhoto(int width, int height, int seed = 1) {
    return EncodeJpeg(width, height, 3, [seed](int x, int y, std::uint8_t* rgb) {
        rgb[0] = static_cast<std::uint8_t>(x * 7 + y * seed);
        rgb[1] = static_cast<std::uint8_t>(x * y + seed * 40);
        rgb[2] = static_cast<std::uint8_t>(y * 5 - x);
    });
}

}  // namespace testing_support

namespace convert_test {

using testing_support::Convert;
using testing_support::DetailedPhoto;
using testing_support::ReadBytes;
using testing_support::RunResult;
using testing_support::TempFolder;
using testing_support::WriteBytes;

}  // namespace convert_test
