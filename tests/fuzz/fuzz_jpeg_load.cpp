// Any bytes as a photo file: through the project's own file source into both loads (the desktop program's full
// raster and tavirel-convert's streaming load), the handheld conversion of each and the .prc writer, with the
// library's messages sunk. Both loads must take and refuse the same files (but for a fitted side too long for the
// streaming load's picture) and warn about the same ones, and both conversions of a file that both take must be
// the same picture. The memory files, the settings and the writer are photo_fuzz_support.h's.
#include <cstddef>
#include <cstdint>

#include "imaging/handheld_picture.h"
#include "imaging/jpeg_loader.h"
#include "photo_fuzz_support.h"
#include "platform/file_handle.h"
#include "platform/message_presenter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const photo_fuzz::MemoryFile photo("photo.jpg");
    static const photo_fuzz::MemoryFile output("photo.prc");
    const platform::ScopedMessagePresenter quiet([](const platform::Message&) { return platform::MessageAnswer::Ok; });
    photo_fuzz::Fill(photo, data, size);

    const CHandheldPicture::Settings settings = photo_fuzz::SettingsFor(size);

    CRasterImage raster;
    CHandheldPicture desktop;
    desktop.settings = settings;
    bool desktop_converted = false;
    bool desktop_loaded = false;
    bool desktop_warned = false;
    {
        platform::ScopedFile file(platform::OpenExistingFile(photo.path.c_str(), platform::FileAccess::Read));
        desktop_loaded = file.IsOpen() && LoadJpeg(file.Get(), raster, &desktop_warned);
        if (desktop_loaded && desktop.SetPicture(&raster)) {
            desktop_converted = true;
            photo_fuzz::Write(output, desktop, size);
        }
    }

    CHandheldPicture streaming;
    streaming.settings = settings;
    platform::ScopedFile file(platform::OpenExistingFile(photo.path.c_str(), platform::FileAccess::Read));
    bool warned = false;
    std::int32_t width = 0;
    std::int32_t height = 0;
    FittedLoad load = FittedLoad::Unreadable;
    const bool converted = file.IsOpen() && streaming.SetColourPicture([&](CRasterImage& colour) {
        load = LoadJpegFitted(file.Get(), colour, width, height, &warned);
        return load == FittedLoad::Loaded;
    });
    if (load != FittedLoad::CannotFit &&
        ((load == FittedLoad::Loaded) != desktop_loaded || (desktop_loaded && warned != desktop_warned)))
        __builtin_trap();
    if (!converted)
        return 0;
    photo_fuzz::Write(output, streaming, size);
    if (desktop_converted && (width != raster.GetWidth() || height != raster.GetHeight() ||
                              !photo_fuzz::SamePixels(streaming.GetConvertedPicture(), desktop.GetConvertedPicture())))
        __builtin_trap();
    return 0;
}
