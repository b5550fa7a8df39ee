// CHandheldPicture: a decoded photo in its two working forms, the fitted colour picture and the converted grey
// picture, with the settings that convert it and the 160 x 160 window that is shown and written.
//
// This is everything the Image page computes, without its window, so that the desktop program and
// tavirel-convert run the very same steps.
#pragma once

#include <cstdint>
#include <functional>

#include "imaging/raster_image.h"
#include "imaging/whole_picture.h"

class CHandheldPicture {
  public:
    static constexpr std::int32_t kDefaultContrast = 127;
    static constexpr std::int32_t kDefaultBrightness = 127;

    enum class PanAxis { None, Horizontal, Vertical };

    // Takes a newly decoded picture (not owned; it must outlive its use here): resets the pan, fits and resamples
    // it into the colour picture, then converts. False when source holds no picture or a working picture cannot
    // be created (memory, or a fitted side above 32767); the pan is (0, 0) in every case.
    bool SetPicture(const CRasterImage* source);

    // As SetPicture, for a load that writes the fitted colour picture itself (tavirel-convert's streaming load,
    // which keeps no full-size picture): load gets the empty colour picture and must create it at
    // handheld::FitSizeFor(GetFit(), ...) of the photo and fill it. No source is kept. False when load fails (the
    // colour picture is then left empty) or the conversion does.
    bool SetColourPicture(const std::function<bool(CRasterImage& colour)>& load);

    // Rebuilds the converted picture from the colour picture with the current settings.
    bool Convert();

    // How the photo meets the window; set it before SetPicture or SetColourPicture. With Fit::Whole the colour
    // picture is the whole photo at handheld::WholeSize, the converted picture is the 160 x 160 window with it
    // in the middle on white, and there is nothing to pan.
    void SetFit(handheld::Fit fit) { fit_ = fit; }
    handheld::Fit GetFit() const { return fit_; }

    // Bits per pixel of the handheld file: 4 with sixteen levels, else 2.
    std::int16_t GetDepth() const { return settings.sixteen_levels != 0 ? 4 : 2; }

    // Which side the window pans along: the long side of the fitted picture; none when it is square.
    PanAxis GetPanAxis() const { return pan_axis_; }
    // The highest pan position: the converted picture's long side minus 160, 0 when there is nothing to pan.
    std::int32_t GetPanLimit() const;
    // Moves the window to position along the pan axis, limited to 0..GetPanLimit(); a horizontal offset is
    // rounded down to an even column. Returns the position after limiting (before the rounding).
    std::int32_t SetPanPosition(std::int32_t position);

    std::int32_t GetPanX() const { return pan_x_; }
    std::int32_t GetPanY() const { return pan_y_; }

    // The settings as the page stores them; the conversion uses the low 8 bits of contrast and brightness.
    struct Settings {
        std::int32_t contrast = kDefaultContrast;
        std::int32_t brightness = kDefaultBrightness;
        std::int32_t sixteen_levels = 0;  // not 0: 16 grey levels, else 4
    };
    Settings settings;

    const CRasterImage* GetSource() const { return source_; }
    const CRasterImage& GetColourPicture() const { return colour_; }
    const CRasterImage& GetConvertedPicture() const { return converted_; }

  private:
    // The pan axis of a fitted picture of that size.
    static PanAxis AxisOf(std::int32_t width, std::int32_t height);

    std::int32_t pan_x_ = 0;
    std::int32_t pan_y_ = 0;
    PanAxis pan_axis_ = PanAxis::None;
    handheld::Fit fit_ = handheld::Fit::Crop;
    CRasterImage converted_;
    CRasterImage colour_;
    const CRasterImage* source_ = nullptr;
};
