// The Image page's picture handling without its window.
#include "imaging/handheld_picture.h"

#include <algorithm>

#include "imaging/handheld_conversion.h"

// Both ways in leave the fitted colour picture in colour_, and Convert() derives converted_ from
// it, so a changed setting needs Convert() alone and no new resampling. Each also starts by
// putting the pan at (0, 0) and picks the pan axis from the fitted size before it converts. The
// pan methods then work from converted_ and that axis.
bool CHandheldPicture::SetPicture(const CRasterImage* source) {
    pan_x_ = pan_y_ = 0;
    if (!source || !source->GetBitmap())
        return false;
    source_ = source;

    const handheld::FittedSize size = handheld::FitSizeFor(fit_, source->GetWidth(), source->GetHeight());
    pan_axis_ = fit_ == handheld::Fit::Whole ? PanAxis::None : AxisOf(size.width, size.height);

    colour_.Release();
    // Create takes 16-bit sides, so both are tested before the narrowing casts: a fitted side of
    // 48300 would otherwise turn into -17236.
    constexpr std::int32_t kLargestSide = 32767;
    if (size.width > kLargestSide || size.height > kLargestSide ||
        !colour_.Create(static_cast<std::int16_t>(size.width), static_cast<std::int16_t>(size.height), 32)) {
        colour_.Release();
        converted_.Release();
        return false;
    }
    handheld::Resample(*source, colour_);
    return Convert();
}

bool CHandheldPicture::SetColourPicture(const std::function<bool(CRasterImage& colour)>& load) {
    pan_x_ = pan_y_ = 0;
    source_ = nullptr;
    colour_.Release();
    converted_.Release();
    // A load may report success without having created the picture, so the raster itself is asked
    // as well.
    if (!load(colour_) || !colour_.IsValid()) {
        colour_.Release();
        return false;
    }
    pan_axis_ = fit_ == handheld::Fit::Whole ? PanAxis::None : AxisOf(colour_.GetWidth(), colour_.GetHeight());
    return Convert();
}

CHandheldPicture::PanAxis CHandheldPicture::AxisOf(std::int32_t width, std::int32_t height) {
    return width > height ? PanAxis::Horizontal : height > width ? PanAxis::Vertical : PanAxis::None;
}

bool CHandheldPicture::Convert() {
    if (fit_ == handheld::Fit::Whole)
        return handheld::ConvertWhole(colour_, converted_, static_cast<std::uint8_t>(settings.contrast),
                                      static_cast<std::uint8_t>(settings.brightness), settings.sixteen_levels != 0);
    return handheld::Convert(colour_, converted_, static_cast<std::uint8_t>(settings.contrast),
                             static_cast<std::uint8_t>(settings.brightness), settings.sixteen_levels != 0);
}

std::int32_t CHandheldPicture::GetPanLimit() const {
    if (!converted_.IsValid())
        return 0;
    std::int32_t long_side = 0;
    if (pan_axis_ == PanAxis::Horizontal)
        long_side = converted_.GetWidth();
    else if (pan_axis_ == PanAxis::Vertical)
        long_side = converted_.GetHeight();
    // Without an axis long_side is still 0, and max turns the resulting -160 into 0. A long side
    // of 241 gives 81.
    return std::max(0, long_side - handheld::kWindowSide);
}

std::int32_t CHandheldPicture::SetPanPosition(std::int32_t position) {
    // With a limit of 81, asking for 100 on the horizontal axis sets pan_x_ to 80 and returns 81.
    position = std::clamp(position, 0, GetPanLimit());
    if (pan_axis_ == PanAxis::Horizontal)
        pan_x_ = position & ~1;
    else if (pan_axis_ == PanAxis::Vertical)
        pan_y_ = position;
    return position;
}
