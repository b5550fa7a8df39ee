// DIB sections: the pixels and the handle that draws them are one allocation of GDI's.
#include "platform/bitmap_memory.h"

#include <windows.h>

namespace platform {

BitmapSection CreateBitmapSection(const void* header, std::size_t pixel_bytes) {
    BitmapSection section;
    void* bits = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(nullptr, static_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        return section;
    }
    section.handle = bitmap;
    section.pixels = static_cast<std::uint8_t*>(bits);
    section.bytes = pixel_bytes;
    return section;
}

void DestroyBitmapSection(BitmapSection& section) {
    if (section.handle != nullptr)
        DeleteObject(static_cast<HBITMAP>(section.handle));
    section = BitmapSection{};
}

}  // namespace platform
