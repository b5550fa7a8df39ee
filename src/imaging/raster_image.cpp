// The raster's header, colour table and bitmap section.
#include "imaging/raster_image.h"

#include <cstring>
#include <new>

namespace {

void PutLittle16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLittle32(std::uint8_t* at, std::uint32_t value) {
    // The narrowing casts drop the upper half here, so 0x12345678 is stored as 78 56 34 12.
    PutLittle16(at, value);
    PutLittle16(at + 2, value >> 16);
}

std::uint16_t ColourCountFor(std::int16_t depth) {
    switch (depth) {
        case 1:
            return 2;
        case 2:
            return 4;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

}  // namespace

CRasterImage::~CRasterImage() {
    Release();
}

std::uint16_t CRasterImage::GetBitCount() const {
    const std::uint8_t* header = header_.get();
    return header ? static_cast<std::uint16_t>(header[14] | header[15] << 8) : 0;
}

bool CRasterImage::Create(std::int16_t width, std::int16_t height, std::int16_t depth) {
    // A picture still held is given back first; its size is needed to free it.
    Release();
    // Tested after Release, so a refused size still leaves the raster empty rather than holding
    // its former picture.
    if (width <= 0 || height <= 0 || depth <= 0)
        return false;
    width_ = width;
    height_ = height;
    depth_ = static_cast<std::uint16_t>(depth);
    stride_ = StrideFor(width, depth);
    colour_count_ = ColourCountFor(depth);

    const std::uint32_t header_bytes = kHeaderSize + 4u * colour_count_;
    // The trailing parentheses zero the array, so the header fields not written below are 0. Above
    // 8 bits the colour count is 0 and the header has no table.
    header_.reset(new (std::nothrow) std::uint8_t[header_bytes]());
    std::uint8_t* header = header_.get();
    if (!header)
        return false;
    PutLittle32(header + 0, kHeaderSize);
    PutLittle32(header + 4, static_cast<std::uint32_t>(width));
    // A negative height makes the bitmap top-down.
    PutLittle32(header + 8, static_cast<std::uint32_t>(-static_cast<std::int32_t>(height)));
    PutLittle16(header + 12, 1);
    PutLittle16(header + 14, depth_);
    // Entry 0 is white and the ramp descends, as on the handheld, where the lowest value is white.
    for (std::uint32_t i = 0; i < colour_count_; ++i) {
        // With 4 colours the step is 64 and the ramp runs 255, 191, 127, 63; only with 256
        // colours, at step 1, does it reach 0.
        auto grey = static_cast<std::uint8_t>(255 - (256 / colour_count_) * i);
        std::uint8_t* entry = header + kHeaderSize + 4 * i;
        entry[0] = entry[1] = entry[2] = grey;
    }

    platform::BitmapSection section =
        platform::CreateBitmapSection(header, static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height));
    if (!section.handle)
        return false;
    bitmap_ = section.handle;
    pixels_ = section.pixels;
    return true;
}

// Harmless when nothing is held, so Create and the destructor both call it freely. The section's
// size is worked out again from stride_ and height_, which must therefore keep the values Create
// used until this has run.
void CRasterImage::Release() {
    if (bitmap_) {
        platform::BitmapSection section{bitmap_, pixels_,
                                        static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_)};
        platform::DestroyBitmapSection(section);
    }
    bitmap_ = nullptr;
    pixels_ = nullptr;
    header_.reset();
}

// Zero bytes select entry 0, white, in a picture with a colour table, but give black at depths
// without one. Without pixels it does nothing and still returns true.
bool CRasterImage::Clear() {
    if (pixels_)
        std::memset(pixels_, 0, static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_));
    return true;
}
