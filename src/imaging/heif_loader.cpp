// The HEIF load over libheif. This is the one file that calls libheif.
#include "imaging/heif_loader.h"

#include <libheif/heif.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/heif_boxes.h"
#include "platform/message_presenter.h"

namespace {

constexpr const char* kLibraryCaption = "HEIF Library Error";

void ShowLibraryText(const std::string& text) {
    platform::ShowErrorMessage(text, kLibraryCaption);
}

// libheif's error in words, or the program's own for a file without a primary image.
void ShowError(const heif_error& error) {
    if (error.subcode == heif_suberror_No_pitm_box) {
        ShowLibraryText("The HEIF file has no primary image.");
        return;
    }
    ShowLibraryText(error.message != nullptr && *error.message ? error.message : "The HEIF file cannot be read.");
}

// The photo file as libheif's reader: positions are tracked here, and the size is known from the start, so
// libheif never reads or seeks past the end whatever the boxes claim.
struct FileReader {
    platform::FileHandle file;
    std::int64_t position;
    std::int64_t size;
};

std::int64_t GetPosition(void* userdata) {
    return static_cast<FileReader*>(userdata)->position;
}

int Read(void* data, size_t size, void* userdata) {
    auto* reader = static_cast<FileReader*>(userdata);
    auto* bytes = static_cast<std::uint8_t*>(data);
    while (size > 0) {
        const auto ask = static_cast<std::uint32_t>(size < 1048576 ? size : 1048576);
        std::uint32_t got = 0;
        if (!platform::ReadFromFile(reader->file, bytes, ask, got) || got == 0)
            return 1;
        bytes += got;
        size -= got;
        reader->position += got;
    }
    return 0;
}

int Seek(std::int64_t position, void* userdata) {
    auto* reader = static_cast<FileReader*>(userdata);
    if (position < 0 || position > reader->size ||
        !platform::SeekFile(reader->file, static_cast<std::uint32_t>(position)))
        return 1;
    reader->position = position;
    return 0;
}

heif_reader_grow_status WaitForFileSize(std::int64_t target_size, void* userdata) {
    return target_size <= static_cast<FileReader*>(userdata)->size ? heif_reader_grow_status_size_reached
                                                                   : heif_reader_grow_status_size_beyond_eof;
}

constexpr heif_reader kReader = {1, GetPosition, Read, Seek, WaitForFileSize};

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleFree {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageFree {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// One channel laid on white by its alpha, as for PNG.
inline std::uint8_t OnWhite(std::uint32_t c, std::uint32_t a) {
    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

void ConvertRow(const std::uint8_t* in, bool alpha, std::int32_t count, std::uint8_t* out) {
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t red = in[0], green = in[1], blue = in[2];
        if (alpha) {
            red = OnWhite(red, in[3]);
            green = OnWhite(green, in[3]);
            blue = OnWhite(blue, in[3]);
        }
        in += alpha ? 4 : 3;
        out[0] = static_cast<std::uint8_t>(blue);
        out[1] = static_cast<std::uint8_t>(green);
        out[2] = static_cast<std::uint8_t>(red);
        out[3] = 255;
        out += 4;
    }
}

// The file's own boxes measured before libheif sees them: what decoding the primary image would make, tiles and
// repeated tiles included, is held to the bound of every photo. False (with the refusal shown) when it is refused.
bool WithinBounds(FileReader& reader) {
    const heif::Measure measure = heif::MeasureHeifDecode(
        [&reader](std::uint64_t offset, std::uint8_t* out, std::size_t count) {
            return offset <= static_cast<std::uint64_t>(reader.size) &&
                   Seek(static_cast<std::int64_t>(offset), &reader) == 0 && Read(out, count, &reader) == 0;
        },
        static_cast<std::uint64_t>(reader.size));
    switch (measure.verdict) {
        case heif::Verdict::Within:
            return true;
        case heif::Verdict::TooManyPixels:
            ShowLibraryText(photo::TooManyPixelsText(measure.width, measure.height));
            return false;
        case heif::Verdict::TileWithoutSize:
            ShowLibraryText("The HEIF file's picture has no size.");
            return false;
        case heif::Verdict::TooLarge:
            ShowLibraryText("The HEIF file's item list is too large to read.");
            return false;
        case heif::Verdict::Damaged:
            break;
    }
    ShowLibraryText("The HEIF file is damaged: its boxes do not fit in one another.");
    return false;
}

// libheif's decoders are registered once a process; they stay until it ends.
void InitialiseLibrary() {
    static const bool initialised = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)initialised;
}

}  // namespace

FittedLoad LoadHeif(platform::FileHandle file,
                    CRasterImage& target,
                    photo::PictureSize size,
                    Rotation rotation,
                    std::int32_t& width,
                    std::int32_t& height,
                    bool* warned,
                    handheld::Fit fit) {
    if (warned)
        *warned = false;
    InitialiseLibrary();
    std::uint64_t file_size = 0;
    // A photo is never 4 GB; the position the file calls take is 32 bits.
    if (!platform::GetFileSize(file, file_size) || file_size >= 0xFFFFFFFFu || !platform::SeekFile(file, 0))
        return FittedLoad::Unreadable;
    FileReader reader{file, 0, static_cast<std::int64_t>(file_size)};
    if (!WithinBounds(reader))
        return FittedLoad::Unreadable;
    if (Seek(0, &reader) != 0)
        return FittedLoad::Unreadable;

    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context)
        return FittedLoad::Unreadable;
    heif_error error = heif_context_read_from_reader(context.get(), &kReader, &reader, nullptr);
    if (error.code != heif_error_Ok) {
        ShowError(error);
        return FittedLoad::Unreadable;
    }
    heif_image_handle* raw_handle = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &raw_handle);
    const std::unique_ptr<heif_image_handle, HandleFree> handle(raw_handle);
    if (error.code != heif_error_Ok || !handle) {
        ShowError(error);
        return FittedLoad::Unreadable;
    }

    // The coded size sets what decoding costs, whatever the transformations keep of it; a file that gives none
    // is held to the size shown, which has as many pixels unless a clean aperture cuts it.
    const int coded_width = heif_image_handle_get_ispe_width(handle.get());
    const int coded_height = heif_image_handle_get_ispe_height(handle.get());
    const bool coded = coded_width > 0 && coded_height > 0;
    const int claimed_width = coded ? coded_width : heif_image_handle_get_width(handle.get());
    const int claimed_height = coded ? coded_height : heif_image_handle_get_height(handle.get());
    if (claimed_width <= 0 || claimed_height <= 0) {
        ShowLibraryText("The HEIF file's picture has no size.");
        return FittedLoad::Unreadable;
    }
    if (photo::TooManyPixels(static_cast<std::uint64_t>(claimed_width), static_cast<std::uint64_t>(claimed_height))) {
        ShowLibraryText(photo::TooManyPixelsText(static_cast<std::uint32_t>(claimed_width),
                                                 static_cast<std::uint32_t>(claimed_height)));
        return FittedLoad::Unreadable;
    }

    const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        return FittedLoad::Unreadable;
    options->ignore_transformations = rotation == Rotation::Upright ? 0 : 1;
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    heif_image* raw_image = nullptr;
    error = heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    const std::unique_ptr<heif_image, ImageFree> image(raw_image);
    if (error.code != heif_error_Ok || !image) {
        ShowError(error);
        return FittedLoad::Unreadable;
    }
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    width = heif_image_get_width(image.get(), heif_channel_interleaved);
    height = heif_image_get_height(image.get(), heif_channel_interleaved);
    // libheif gives 8 bits a channel for these chromas, also of a photo stored with more.
    if (plane == nullptr || width <= 0 || height <= 0 ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8) {
        ShowLibraryText("The HEIF file's picture cannot be read.");
        return FittedLoad::Unreadable;
    }
    const FittedLoad created = photo::CreatePicture(target, width, height, size, fit);
    if (created != FittedLoad::Loaded)
        return created;

    std::vector<std::uint8_t> pixels(4 * static_cast<std::size_t>(width));
    photo::UprightPlacement placement(width, height, exif::Orientation::Upright, target);
    for (std::int32_t y = 0; y < height; ++y) {
        if (!placement.IsRowNeeded(y))
            continue;
        ConvertRow(plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), alpha, width, pixels.data());
        placement.PutRow(y, 0, 1, pixels.data(), width);
    }
    return FittedLoad::Loaded;
}
