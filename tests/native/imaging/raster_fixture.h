// Small helpers for building and reading depth-32 rasters in the imaging tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "imaging/raster_image.h"

namespace imaging_test {

// The first of the four bytes of pixel (x, y) of a depth-32 raster.
inline std::uint8_t* PixelAt(const CRasterImage& raster, int x, int y) {
    return raster.GetBits() + static_cast<std::size_t>(y) * raster.GetStride() + 4 * static_cast<std::size_t>(x);
}

// The pixel's four bytes as one little-endian number, the dither's accumulator.
inline std::uint32_t ValueAt(const CRasterImage& raster, int x, int y) {
    const std::uint8_t* p = PixelAt(raster, x, y);
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void SetValue(const CRasterImage& raster, int x, int y, std::uint32_t value) {
    std::uint8_t* p = PixelAt(raster, x, y);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

using PixelFill = std::function<void(int x, int y, std::uint8_t* bgrx)>;

// Creates raster at width x height, depth 32, and fills every pixel; fails the test when it cannot be created.
inline void MakeRaster(CRasterImage& raster, int width, int height, const PixelFill& fill) {
    ASSERT_TRUE(raster.Create(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), 32))
        << width << " x " << height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            fill(x, y, PixelAt(raster, x, y));
}

inline void MakeFlatRaster(CRasterImage& raster,
                           int width,
                           int height,
                           std::uint8_t blue,
                           std::uint8_t green,
                           std::uint8_t red) {
    MakeRaster(raster, width, height, [=](int, int, std::uint8_t* p) {
        p[0] = blue;
        p[1] = green;
        p[2] = red;
        p[3] = 0;
    });
}

// A photo-like pattern: smooth gradients with some texture, so that every step has work to do.
inline void MakePatternRaster(CRasterImage& raster, int width, int height) {
    MakeRaster(raster, width, height, [=](int x, int y, std::uint8_t* p) {
        p[0] = static_cast<std::uint8_t>((x * 255) / width);
        p[1] = static_cast<std::uint8_t>((y * 255) / height);
        p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
        p[3] = 0;
    });
}

}  // namespace imaging_test
