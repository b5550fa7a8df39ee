// What every photo fuzz target (JPEG, PNG, HEIF) rests on: the photo and the written file as memory files, reached
// by path as every caller reaches a photo; the handheld settings and the pan position the input's size picks; the
// .prc writer; and a byte-for-byte comparison of two pictures.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "handheld_file/image_file_writer.h"
#include "imaging/handheld_picture.h"
#include "imaging/raster_image.h"

namespace photo_fuzz {

// A memory file and the path that opens it anew.
struct MemoryFile {
    explicit MemoryFile(const char* name) : fd(memfd_create(name, MFD_CLOEXEC)) {
        if (fd < 0)
            __builtin_trap();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    int fd;
    std::string path;
};

inline void Fill(const MemoryFile& file, const std::uint8_t* data, std::size_t size) {
    if (ftruncate(file.fd, 0) != 0 || (size > 0 && pwrite(file.fd, data, size, 0) != static_cast<ssize_t>(size)))
        __builtin_trap();
}

// The conversion's settings for an input of that size, so that the corpus reaches all of them.
inline CHandheldPicture::Settings SettingsFor(std::size_t size) {
    CHandheldPicture::Settings settings;
    settings.sixteen_levels = static_cast<std::int32_t>(size & 1);
    settings.contrast = static_cast<std::int32_t>(size * 37 % 256);
    settings.brightness = static_cast<std::int32_t>(size * 91 % 256);
    return settings;
}

// The converted picture's window, panned where the input's size puts it, written as the handheld file.
inline void Write(const MemoryFile& out, CHandheldPicture& picture, std::size_t size) {
    picture.SetPanPosition(static_cast<std::int32_t>(size % 97) * picture.GetPanLimit() / 96);
    std::string error;
    WriteImageFile(out.path.c_str(), "fuzz", "note", picture.GetDepth(), picture.GetConvertedPicture(),
                   picture.GetPanX(), picture.GetPanY(), error);
}

inline bool SamePixels(const CRasterImage& a, const CRasterImage& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y) {
        if (std::memcmp(a.GetBits() + static_cast<std::size_t>(y) * a.GetStride(),
                        b.GetBits() + static_cast<std::size_t>(y) * b.GetStride(),
                        4 * static_cast<std::size_t>(a.GetWidth())) != 0)
            return false;
    }
    return true;
}

}  // namespace photo_fuzz
