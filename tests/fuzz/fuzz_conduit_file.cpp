// Feeds arbitrary bytes to the conduit's reading of a downloaded photo file and touches every resource byte
// it reports, so that any read outside the file shows up under AddressSanitizer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "conduit/photo_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    conduit::CPhotoFile file;
    if (!file.Parse(std::vector<std::uint8_t>(data, data + size)))
        return 0;
    std::uint32_t sum = 0;
    for (char c : file.DatabaseName())
        sum += static_cast<unsigned char>(c);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < file.Resources().size(); ++i) {
        const auto& resource = file.Resources()[i];
        if (resource.size > 0xFFFF || resource.offset + std::uint64_t{resource.size} > size)
            __builtin_trap();
        total += resource.size;
        const std::uint8_t* bytes = file.ResourceData(i);
        for (std::uint32_t k = 0; k < resource.size; ++k)
            sum += bytes[k];
    }
    if (file.DatabaseName()[31] != '\0' || total > size)
        __builtin_trap();
    return static_cast<int>(sum & 0);
}
