// The steps that turn a 32-bit colour picture into what the handheld's 160 x 160 grey screen shows.
//
// Every step works on a depth-32 raster (bytes blue, green, red, spare) and is one pass without allocation.
// The arithmetic is fixed to the bit: single-precision weights and steps, double-precision products,
// truncating divisions, so that the desktop program and tavirel-convert give the same bytes.
#pragma once

#include <cstdint>

#include "imaging/raster_image.h"

namespace handheld {

inline constexpr std::int32_t kBoxSide = 161;     // shorter side of every fitted picture
inline constexpr std::int32_t kWindowSide = 160;  // the part shown and written
inline constexpr std::uint32_t kMask4Levels = 63;
inline constexpr std::uint32_t kMask16Levels = 15;

struct FittedSize {
    std::int32_t width;
    std::int32_t height;
};

// A width x height picture scaled so that its shorter side is 161 (the long side truncated).
FittedSize FitSize(std::int32_t width, std::int32_t height);
// The size of raster's picture so scaled.
FittedSize FitSize(const CRasterImage& raster);

// The nearest sampling of a side of source_length pixels onto a side of target_length: which source index each
// target index shows. The one place of this arithmetic: the full-raster Resample and the streaming load (which
// decodes only the rows it names) both ask it, so they cannot drift apart.
class NearestSampler {
  public:
    NearestSampler(std::int32_t source_length, std::int32_t target_length)
        : step_(static_cast<double>(static_cast<float>(static_cast<double>(source_length) / target_length))),
          last_(source_length - 1) {}
    // The source index shown at target index i (0 <= i < target_length); never decreasing with i.
    std::int32_t operator()(std::int32_t i) const {
        // The rounded-up step could in principle reach one past the last source index; stay inside. The product
        // is never negative, so truncation is the floor (and needs no library call).
        const auto index = static_cast<std::int32_t>(i * step_);
        return index < last_ ? index : last_;
    }

  private:
    double step_;  // the single-precision ratio of the two lengths
    std::int32_t last_;
};

// Nearest-neighbour copy of the whole source onto the whole (already created) target.
void Resample(const CRasterImage& source, CRasterImage& target);

// floor((B * 0.114f + G * 0.587f) + R * 0.299f) into all four bytes of every pixel.
void ToGrey(CRasterImage& raster);

// ((v - 127) * c) / 128 + 127, clamped, on every byte.
void ApplyContrast(CRasterImage& raster, std::uint8_t contrast);

// v + b - 127, clamped, on every byte.
void ApplyBrightness(CRasterImage& raster, std::uint8_t brightness);

// Bytes 1 to 3 of every pixel to zero, so each pixel reads as its grey value in a 32-bit accumulator.
void ClearColourBytes(CRasterImage& raster);

// Error diffusion with the low mask bits as error; the last row and column are not quantised.
void Dither(CRasterImage& raster, std::uint32_t mask);
inline void Dither4(CRasterImage& raster) {
    Dither(raster, kMask4Levels);
}
inline void Dither16(CRasterImage& raster) {
    Dither(raster, kMask16Levels);
}

// Every 32-bit pixel value above 255 becomes 255.
void ClampLevels(CRasterImage& raster);

// Byte 0 of every pixel into bytes 1, 2 and 3.
void SpreadGrey(CRasterImage& raster);

// Rebuilds converted from source (the fitted colour picture): fit, create, resample, then the grey steps in
// their fixed order. False when source holds no picture (converted is left as it was) or converted cannot be
// created (converted is then empty).
bool Convert(const CRasterImage& source,
             CRasterImage& converted,
             std::uint8_t contrast,
             std::uint8_t brightness,
             bool sixteen_levels);

}  // namespace handheld
