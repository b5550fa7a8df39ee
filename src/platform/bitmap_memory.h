// Pixel memory that the platform can also draw: a DIB section on Windows, plain memory elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct BitmapSection {
    void* handle = nullptr;          // HBITMAP on Windows; elsewhere a non-null token
    std::uint8_t* pixels = nullptr;  // first byte of the top row, owned by handle
    std::size_t bytes = 0;           // pixel memory asked for
};

// Builds a bitmap from header (a BITMAPINFOHEADER followed by its colour table, used as RGB colours)
// with pixel_bytes of pixel memory. Both fields stay null when the platform refuses.
BitmapSection CreateBitmapSection(const void* header, std::size_t pixel_bytes);

// Frees the bitmap and its pixel memory; an empty section is left alone.
void DestroyBitmapSection(BitmapSection& section);

}  // namespace platform
