// CRasterImage: a block of top-down pixel rows with its bitmap header and a display bitmap sharing the pixels.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/bitmap_memory.h"

class CRasterImage {
  public:
    CRasterImage() = default;
    CRasterImage(const CRasterImage&) = delete;
    CRasterImage& operator=(const CRasterImage&) = delete;

    // Releases the picture, if any.
    virtual ~CRasterImage();

    virtual std::int16_t GetWidth() const { return width_; }
    virtual std::int16_t GetHeight() const { return height_; }
    // First byte of the top row; row y starts at GetBits() + y * GetStride().
    virtual std::uint8_t* GetBits() const { return pixels_; }
    // Bytes from one row to the next: rows are padded to whole 32-bit words.
    virtual std::uint32_t GetStride() const { return stride_; }
    // The display bitmap (HBITMAP on Windows); null while the raster holds no picture.
    virtual void* GetBitmap() const { return bitmap_; }
    // The bit count stored in the header, equal to the depth.
    virtual std::uint16_t GetBitCount() const;
    // The 40-byte BITMAPINFOHEADER followed by the colour table.
    virtual const std::uint8_t* GetHeader() const { return header_.get(); }
    // Builds a width x height picture of depth bits per pixel on an empty raster. False when a side is not
    // positive (a size above 32767 arrives negative) or memory or the platform refuses; a failed Create may
    // leave the header allocated until Release.
    virtual bool Create(std::int16_t width, std::int16_t height, std::int16_t depth);
    // Frees bitmap, pixels and header; harmless on an empty raster.
    virtual void Release();
    // True while the raster holds pixel memory.
    virtual bool IsValid() const { return pixels_ != nullptr; }
    // Zeroes height x stride bytes of pixel memory.
    virtual bool Clear();

    // Stride of a row of width pixels at depth bits per pixel.
    static std::uint32_t StrideFor(std::int32_t width, std::int32_t depth) {
        return static_cast<std::uint32_t>((depth * width + 31) / 32 * 4);
    }

    static constexpr std::uint32_t kHeaderSize = 40;

  private:
    std::uint16_t colour_count_ = 0;          // colour-table entries after the header (0 for 24 and 32 bits)
    std::uint16_t depth_ = 0;                 // bits per pixel given at creation
    std::int16_t width_ = 0;                  // pixels per row
    std::int16_t height_ = 0;                 // number of rows
    std::uint32_t stride_ = 0;                // bytes between row starts
    std::uint8_t* pixels_ = nullptr;          // top row, owned by the bitmap
    void* bitmap_ = nullptr;                  // display bitmap sharing the pixels
    std::unique_ptr<std::uint8_t[]> header_;  // BITMAPINFOHEADER and colour table
};
