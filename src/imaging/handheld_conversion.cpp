// The handheld conversion, step by step.
#include "imaging/handheld_conversion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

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

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "pixels are read as little-endian 32-bit accumulators"
#endif

// A pixel's four bytes as one little-endian 32-bit number.
std::uint32_t LoadPixel(const std::uint8_t* at) {
    std::uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void StorePixel(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, sizeof value);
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

FittedSize FitSize(std::int32_t w, std::int32_t h) {
    const double ratio = static_cast<double>(w) / static_cast<double>(h);
    if (w > h)
        return {static_cast<std::int32_t>(ratio * static_cast<double>(kBoxSide)), kBoxSide};
    return {kBoxSide, static_cast<std::int32_t>(static_cast<double>(kBoxSide) / ratio)};
}

FittedSize FitSize(const CRasterImage& raster) {
    return FitSize(raster.GetWidth(), raster.GetHeight());
}

void Resample(const CRasterImage& source, CRasterImage& target) {
    const std::int32_t tw = target.GetWidth();
    const std::int32_t th = target.GetHeight();
    const NearestSampler columns(source.GetWidth(), tw);
    const NearestSampler rows(source.GetHeight(), th);
    for (std::int32_t j = 0; j < th; ++j) {
        const std::uint8_t* in = source.GetBits() + static_cast<std::size_t>(rows(j)) * source.GetStride();
        std::uint8_t* out = target.GetBits() + static_cast<std::size_t>(j) * target.GetStride();
        for (std::int32_t i = 0; i < tw; ++i)
            std::memcpy(out + 4 * i, in + 4 * columns(i), 4);
    }
}

namespace {

// Each weighted share, worked out once for all 256 byte values: the same double-precision products as
// multiplying pixel by pixel, without the conversions.
struct GreyShares {
    std::array<double, 256> blue, green, red;
    GreyShares() {
        for (int v = 0; v < 256; ++v) {
            blue[v] = v * kBlueWeight;
            green[v] = v * kGreenWeight;
            red[v] = v * kRedWeight;
        }
    }
    // floor((B * 0.114f + G * 0.587f) + R * 0.299f) of the pixel at p; the sum is never negative, so truncation
    // is the floor.
    std::uint32_t Grey(const std::uint8_t* p) const {
        return static_cast<std::uint32_t>((blue[p[0]] + green[p[1]]) + red[p[2]]);
    }
};

const GreyShares& Shares() {
    static const GreyShares shares;
    return shares;
}

}  // namespace

void ToGrey(CRasterImage& raster) {
    const GreyShares& shares = Shares();
    ForEachPixel(raster, [&shares](std::uint8_t* p) { StorePixel(p, 0x01010101u * shares.Grey(p)); });
}

// A byte has only 256 values, so each of these is worked out once per call and every byte becomes one look-up.
using ByteTable = std::array<std::uint8_t, 256>;

ByteTable ContrastTable(std::uint8_t contrast) {
    ByteTable table{};
    for (int v = 0; v < 256; ++v) {
        const int t = ((v - kMidPoint) * contrast) / 128;
        table[v] = ClampByte(t + kMidPoint);
    }
    return table;
}

ByteTable BrightnessTable(std::uint8_t brightness) {
    ByteTable table{};
    for (int v = 0; v < 256; ++v)
        table[v] = ClampByte(v + brightness - kMidPoint);
    return table;
}

void ApplyContrast(CRasterImage& raster, std::uint8_t contrast) {
    const ByteTable table = ContrastTable(contrast);
    ForEachByte(raster, [&table](std::uint8_t v) { return table[v]; });
}

void ApplyBrightness(CRasterImage& raster, std::uint8_t brightness) {
    const ByteTable table = BrightnessTable(brightness);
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
        // The pixels the error of column x reaches, held until nothing more is added to them: this row's pixel x
        // (with the share from the left), and below it columns x - 1 and x. The 32-bit sums wrap as the stored
        // pixels would, so the order of the additions does not matter.
        std::uint32_t here = LoadPixel(row);
        std::uint32_t below_before = 0;
        std::uint32_t below_here = LoadPixel(below);
        for (std::int32_t x = 0; x < width - 1; ++x) {
            const std::uint32_t error = here & mask;
            StorePixel(row + 4 * x, here & ~mask);
            const std::uint32_t right = (7 * error) >> 4;
            // The below-left share is the right share shifted again, and only exists from the second column.
            const std::uint32_t below_left = x >= 1 ? right >> 4 : 0;
            const std::uint32_t down = (5 * error) >> 4;
            here = LoadPixel(row + 4 * (x + 1)) + right;
            if (x >= 1)
                StorePixel(below + 4 * (x - 1), below_before + below_left);
            below_before = below_here + down;
            below_here = LoadPixel(below + 4 * (x + 1)) + (error - right - below_left - down);
        }
        StorePixel(row + 4 * (width - 1), here);
        StorePixel(below + 4 * (width - 2), below_before);
        StorePixel(below + 4 * (width - 1), below_here);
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

bool Convert(const CRasterImage& source,
             CRasterImage& converted,
             std::uint8_t contrast,
             std::uint8_t brightness,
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
    // This runs on every slider movement. The colour bytes are cleared straight after brightness, so only byte 0
    // of contrast and brightness survives: Resample, ToGrey, contrast, brightness and ClearColourBytes run as one
    // pass, each sampled pixel's grey through one table of both steps, with the same result.
    const ByteTable contrast_table = ContrastTable(contrast);
    const ByteTable brightness_table = BrightnessTable(brightness);
    ByteTable level{};
    for (int v = 0; v < 256; ++v)
        level[v] = brightness_table[contrast_table[v]];
    const GreyShares& shares = Shares();
    // Where in a source row each column's pixel is, worked out once for every row.
    const NearestSampler columns(source.GetWidth(), size.width);
    std::vector<std::uint32_t> column_offsets(static_cast<std::size_t>(size.width));
    for (std::int32_t i = 0; i < size.width; ++i)
        column_offsets[static_cast<std::size_t>(i)] = 4 * static_cast<std::uint32_t>(columns(i));
    const NearestSampler rows(source.GetHeight(), size.height);
    const std::size_t source_row_bytes = 4 * static_cast<std::size_t>(source.GetWidth());
    const std::uint8_t* previous_in = nullptr;
    for (std::int32_t j = 0; j < size.height; ++j) {
        const std::uint8_t* in = source.GetBits() + static_cast<std::size_t>(rows(j)) * source.GetStride();
        std::uint8_t* out = converted.GetBits() + static_cast<std::size_t>(j) * converted.GetStride();
        // A source row like the one before (a photo smaller than the fit shows each of its rows several times)
        // gives the row before again.
        if (previous_in && (in == previous_in || std::memcmp(in, previous_in, source_row_bytes) == 0)) {
            std::memcpy(out, out - converted.GetStride(), 4 * static_cast<std::size_t>(size.width));
            continue;
        }
        previous_in = in;
        for (std::int32_t i = 0; i < size.width; ++i)
            StorePixel(out + 4 * i,
                       level[static_cast<std::uint8_t>(shares.Grey(in + column_offsets[static_cast<std::size_t>(i)]))]);
    }
    if (sixteen_levels)
        Dither16(converted);
    else
        Dither4(converted);
    // ClampLevels and SpreadGrey in one pass.
    ForEachPixel(converted, [](std::uint8_t* p) { StorePixel(p, 0x01010101u * std::min(LoadPixel(p), 255u)); });
    return true;
}

}  // namespace handheld
