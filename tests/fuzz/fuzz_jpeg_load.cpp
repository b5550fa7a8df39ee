// Any bytes as a photo file: through the project's own file source into both loads (the desktop program's full
// raster and tavirel-convert's streaming load), the handheld conversion of each and the .prc writer, with the
// library's messages sunk. Both loads must take and refuse the same files (but for a fitted side too long for the
// streaming load's picture) and warn about the same ones, and both conversions of a file that both take must be
// the same picture. The photo and the written file live in memory files, reached by path as every caller reaches
// a photo.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "handheld_file/image_file_writer.h"
#include "imaging/handheld_picture.h"
#include "imaging/jpeg_loader.h"
#include "platform/file_handle.h"
#include "platform/message_presenter.h"

namespace {

// A memory file and the path that opens it anew.
struct MemoryFile {
    explicit MemoryFile(const char* name) : fd(memfd_create(name, MFD_CLOEXEC)) {
        if (fd < 0)
            __builtin_trap();
        path = "/proc/self/fd/" + std::to_string(fd);
    }
    int fd;
    std::string path;
};

void Fill(const MemoryFile& file, const std::uint8_t* data, std::size_t size) {
    if (ftruncate(file.fd, 0) != 0 || (size > 0 && pwrite(file.fd, data, size, 0) != static_cast<ssize_t>(size)))
        __builtin_trap();
}

// The converted picture's window written as the handheld file, with the settings the input's size picks.
void Write(const MemoryFile& out, CHandheldPicture& picture, std::size_t size) {
    picture.SetPanPosition(static_cast<std::int32_t>(size % 97) * picture.GetPanLimit() / 96);
    std::string error;
    WriteImageFile(out.path.c_str(), "fuzz", "note", picture.GetDepth(), picture.GetConvertedPicture(),
                   picture.GetPanX(), picture.GetPanY(), error);
}

bool SamePixels(const CRasterImage& a, const CRasterImage& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return false;
    for (int y = 0; y < a.GetHeight(); ++y) {
        if (std::memcmp(a.GetBits() + static_cast<std::size_t>(y) * a.GetStride(),
                        b.GetBits() + static_cast<std::size_t>(y) * b.GetStride(),
                        4 * static_cast<std::size_t>(a.GetWidth())) != 0)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MemoryFile photo("photo.jpg");
    static const MemoryFile output("photo.prc");
    const platform::ScopedMessagePresenter quiet([](const platform::Message&) { return platform::MessageAnswer::Ok; });
    Fill(photo, data, size);

    CHandheldPicture::Settings settings;
    settings.sixteen_levels = static_cast<std::int32_t>(size & 1);
    settings.contrast = static_cast<std::int32_t>(size * 37 % 256);
    settings.brightness = static_cast<std::int32_t>(size * 91 % 256);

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
            Write(output, desktop, size);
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
    Write(output, streaming, size);
    if (desktop_converted && (width != raster.GetWidth() || height != raster.GetHeight() ||
                              !SamePixels(streaming.GetConvertedPicture(), desktop.GetConvertedPicture())))
        __builtin_trap();
    return 0;
}
