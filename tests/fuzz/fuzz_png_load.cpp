// Any bytes as a PNG photo, through both PNG loads, the conversion and the writer (photo_load_fuzzer.h).
#include "imaging/png_loader.h"
#include "photo_load_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return photo_fuzz::Run("photo.png", LoadPng, true, data, size);
}
