// What the PNG and HEIF fuzz targets share: any bytes as a photo file through one decoder's two loads (the whole
// upright picture and the fitted one), the handheld conversion of each and the .prc writer, with the library's
// messages sunk. A file both loads take must give the same size, and (where the decoder is deterministic) the
// fitted picture must be, byte for byte, the whole one resampled. The memory files, the settings and the writer are
// photo_fuzz_support.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/handheld_conversion.h"
#include "imaging/handheld_picture.h"
#include "imaging/upright_placement.h"
#include "photo_fuzz_support.h"
#include "platform/file_handle.h"
#include "platform/message_presenter.h"

namespace photo_fuzz {

// Load is LoadPng or LoadHeif. same_pixels: whether two decodes of the same bytes give the same pixels, so that
// the fitted picture can be held to the whole one resampled.
template <typename Load>
int Run(const char* name, Load load, bool same_pixels, const std::uint8_t* data, std::size_t size) {
    static const MemoryFile photo(name);
    static const MemoryFile output("photo.prc");
    const platform::ScopedMessagePresenter quiet([](const platform::Message&) { return platform::MessageAnswer::Ok; });
    Fill(photo, data, size);

    // A third of the inputs are fitted whole (the long side 160), the others cropped as the desktop program does.
    const handheld::Fit fit = size % 3 == 0 ? handheld::Fit::Whole : handheld::Fit::Crop;
    std::int32_t width = 0, height = 0, fitted_width = 0, fitted_height = 0;
    CRasterImage resampled;
    bool full_loaded = false;
    {
        CRasterImage full;
        platform::ScopedFile file(platform::OpenExistingFile(photo.path.c_str(), platform::FileAccess::Read));
        full_loaded = file.IsOpen() && load(file.Get(), full, photo::PictureSize::Full, Rotation::Upright, width,
                                            height, nullptr, handheld::Fit::Crop) == FittedLoad::Loaded;
        if (full_loaded) {
            if (width != full.GetWidth() || height != full.GetHeight())
                __builtin_trap();
            const handheld::FittedSize fitted = handheld::FitSizeFor(fit, full.GetWidth(), full.GetHeight());
            if (fitted.width <= 32767 && fitted.height <= 32767 &&
                resampled.Create(static_cast<std::int16_t>(fitted.width), static_cast<std::int16_t>(fitted.height), 32))
                handheld::Resample(full, resampled);
        }
    }

    if (fit == handheld::Fit::Whole) {
        CRasterImage colour;
        platform::ScopedFile file(platform::OpenExistingFile(photo.path.c_str(), platform::FileAccess::Read));
        const FittedLoad whole = file.IsOpen() ? load(file.Get(), colour, photo::PictureSize::Fitted, Rotation::Upright,
                                                      fitted_width, fitted_height, nullptr, fit)
                                               : FittedLoad::Unreadable;
        if (whole != FittedLoad::CannotFit && (whole == FittedLoad::Loaded) != full_loaded)
            __builtin_trap();
        if (same_pixels && whole == FittedLoad::Loaded && resampled.IsValid() && !SamePixels(colour, resampled))
            __builtin_trap();
        return 0;
    }

    CHandheldPicture picture;
    picture.settings = SettingsFor(size);
    platform::ScopedFile file(platform::OpenExistingFile(photo.path.c_str(), platform::FileAccess::Read));
    FittedLoad fitted = FittedLoad::Unreadable;
    const bool converted = file.IsOpen() && picture.SetColourPicture([&](CRasterImage& colour) {
        fitted = load(file.Get(), colour, photo::PictureSize::Fitted, Rotation::Upright, fitted_width, fitted_height,
                      nullptr, fit);
        if (same_pixels && fitted == FittedLoad::Loaded && resampled.IsValid() && !SamePixels(colour, resampled))
            __builtin_trap();
        return fitted == FittedLoad::Loaded;
    });
    if (fitted != FittedLoad::CannotFit && (fitted == FittedLoad::Loaded) != full_loaded)
        __builtin_trap();
    if (full_loaded && fitted == FittedLoad::Loaded && (fitted_width != width || fitted_height != height))
        __builtin_trap();
    if (converted)
        Write(output, picture, size);
    return 0;
}

}  // namespace photo_fuzz
