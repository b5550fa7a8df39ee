// The handheld conversion, step by step.
#include "imaging/handheld_conversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace handheld {
namespace {

// The grey weights as the single-precision numbers they always were; the sums run in double.
constexpr double kBlueWeight = static_cast<double>(0.114f);
constexpr double kGreenWeight = static_cast<double>(0.587f);
constexpr double kRedWeight = static_cast<double>(0.299f);
constexpr int kMidPoint = 127;

std::uint8_t ClampByte(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

std::uint32_t LoadPixel(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void StorePixel(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
    at[2] = static_cast<std::uint8_t>(value >> 16);
    at[3] = static_cast<std::uint8_t>(value >> 24);
}

void AddToPixel(std::uint8_t* at, std::uint32_t amount) {
    StorePixel(at, LoadPixel(at) + amount);
}

// Calls step(pixel) for each 4-byte pixel of the raster, row by row.
template <typename Step>
void ForEachPixel(CRasterImage& raster, Step step) {
    const std::int32_t width = raster.GetWidth();
    const std::int32_t height = raster.GetHeight();
    std::uint8_t* row = raster.GetBits();
    for (std::int32_t y = 0; y < height; ++y, row += raster.GetStride())
        for (std::int32_t x = 0; x < width; ++x)
            step(row + 4 * x);
}

// Calls step(byte) for every byte of every row, padding included.
template <typename Step>
void ForEachByte(CRasterImage& raster, Step step) {
    const std::int32_t height = raster.GetHeight();
    const std::uint32_t stride = raster.GetStride();
    std::uint8_t* row = raster.GetBits();
    for (std::int32_t y = 0; y < height; ++y, row += stride)
        for (std::uint32_t i = 0; i < stride; ++i)
            row[i] = step(row[i]);
}

}  // namespace

FittedSize FitSize(const CRasterImage& raster) {
    const std::int32_t w = raster.GetWidth();
    const std::int32_t h = raster.GetHeight();
    const double ratio = static_cast<double>(w) / static_cast<double>(h);
    if (w > h)
        return {static_cast<std::int32_t>(ratio * static_cast<double>(kBoxSide)), kBoxSide};
    return {kBoxSide, static_cast<std::int32_t>(static_cast<double>(kBoxSide) / ratio)};
}

void Resample(const CRasterImage& source, CRasterImage& target) {
    const std::int32_t sw = source.GetWidth();
    const std::int32_t sh = source.GetHeight();
    const std::int32_t tw = target.GetWidth();
    const std::int32_t th = target.GetHeight();
    const auto step_x = static_cast<double>(static_cast<float>(static_cast<double>(sw) / tw));
    const auto step_y = static_cast<double>(static_cast<float>(static_cast<double>(sh) / th));
    for (std::int32_t j = 0; j < th; ++j) {
        // The rounded-up step could in principle reach one past the last source row or column; stay inside.
        const auto sy = std::min(static_cast<std::int32_t>(std::floor(j * step_y)), sh - 1);
        const std::uint8_t* in = source.GetBits() + static_cast<std::size_t>(sy) * source.GetStride();
        std::uint8_t* out = target.GetBits() + static_cast<std::size_t>(j) * target.GetStride();
        for (std::int32_t i = 0; i < tw; ++i) {
            const auto sx = std::min(static_cast<std::int32_t>(std::floor(i * step_x)), sw - 1);
            std::memcpy(out + 4 * i, in + 4 * sx, 4);
        }
    }
}

void ToGrey(CRasterImage& raster) {
    ForEachPixel(raster, [](std::uint8_t* p) {
        const double grey = (p[0] * kBlueWeight + p[1] * kGreenWeight) + p[2] * kRedWeight;
        const auto g = static_cast<std::uint8_t>(std::floor(grey));
        p[0] = p[1] = p[2] = p[3] = g;
    });
}

// Both run on every slider movement: a byte has only 256 values, so each is worked out once per call and every
// byte of the picture becomes one look-up.
void ApplyContrast(CRasterImage& raster, std::uint8_t contrast) {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const int t = ((v - kMidPoint) * contrast) / 128;
        table[v] = ClampByte(t + kMidPoint);
    }
    ForEachByte(raster, [&table](std::uint8_t v) { return table[v]; });
}

void ApplyBrightness(CRasterImage& raster, std::uint8_t brightness) {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[v] = ClampByte(v + brightness - kMidPoint);
    ForEachByte(raster, [&table](std::uint8_t v) { return table[v]; });
}

void ClearColourBytes(CRasterImage& raster) {
    ForEachPixel(raster, [](std::uint8_t* p) { p[1] = p[2] = p[3] = 0; });
}

void Dither(CRasterImage& raster, std::uint32_t mask) {
    const std::int32_t width = raster.GetWidth();
    const std::int32_t height = raster.GetHeight();
    if (width < 2 || height < 2)
        return;
    const std::uint32_t stride = raster.GetStride();
    for (std::int32_t y = 0; y < height - 1; ++y) {
        std::uint8_t* row = raster.GetBits() + static_cast<std::size_t>(y) * stride;
        std::uint8_t* below = row + stride;
        for (std::int32_t x = 0; x < width - 1; ++x) {
            const std::uint32_t value = LoadPixel(row + 4 * x);
            const std::uint32_t error = value & mask;
            StorePixel(row + 4 * x, value & ~mask);
            const std::uint32_t right = (7 * error) >> 4;
            // The below-left share is the right share shifted again, and only exists from the second column.
            const std::uint32_t below_left = x >= 1 ? right >> 4 : 0;
            const std::uint32_t down = (5 * error) >> 4;
            AddToPixel(row + 4 * (x + 1), right);
            if (x >= 1)
                AddToPixel(below + 4 * (x - 1), below_left);
            AddToPixel(below + 4 * x, down);
            AddToPixel(below + 4 * (x + 1), error - right - below_left - down);
        }
    }
}

void ClampLevels(CRasterImage& raster) {
    ForEachPixel(raster, [](std::uint8_t* p) {
        if (LoadPixel(p) > 255)
            StorePixel(p, 255);
    });
}

void SpreadGrey(CRasterImage& raster) {
    ForEachPixel(raster, [](std::uint8_t* p) { p[1] = p[2] = p[3] = p[0]; });
}

bool Convert(const CRasterImage& source, CRasterImage& converted, std::uint8_t contrast, std::uint8_t brightness,
             bool sixteen_levels) {
    if (!source.IsValid())
        return false;
    const FittedSize size = FitSize(source);
    converted.Release();
    constexpr std::int32_t kLargestSide = 32767;
    if (size.width > kLargestSide || size.height > kLargestSide ||
        !converted.Create(static_cast<std::int16_t>(size.width), static_cast<std::int16_t>(size.height), 32)) {
        converted.Release();
        return false;
    }
    Resample(source, converted);
    ToGrey(converted);
    ApplyContrast(converted, contrast);
    ApplyBrightness(converted, brightness);
    ClearColourBytes(converted);
    if (sixteen_levels)
        Dither16(converted);
    else
        Dither4(converted);
    ClampLevels(converted);
    SpreadGrey(converted);
    return true;
}

}  // namespace handheld
