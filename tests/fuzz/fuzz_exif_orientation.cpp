// Any bytes as the payload of an APP1 segment, as they stand and behind the Exif header (so that the fuzzer works
// on the TIFF data itself), each in a buffer of exactly its size: a read outside it shows under AddressSanitizer,
// and whatever the bytes, the answer is one of the eight values, and a date taken is empty or of its one form.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/exif_date.h"
#include "imaging/exif_orientation.h"

namespace {

void Check(const std::vector<std::uint8_t>& payload) {
    const exif::Orientation o = exif::ReadOrientation(payload.data(), payload.size());
    if (o < exif::Orientation::Upright || o > exif::Orientation::Rotate270Clockwise)
        __builtin_trap();
    const std::string date = exif::ReadDateTaken(payload.data(), payload.size());
    if (!date.empty() && (date.size() != 19 || date[4] != '-' || date[10] != '_' || date[16] != '.'))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Check(std::vector<std::uint8_t>(data, data + size));
    std::vector<std::uint8_t> behind_header = {'E', 'x', 'i', 'f', 0, 0};
    behind_header.insert(behind_header.end(), data, data + size);
    Check(behind_header);
    return 0;
}
