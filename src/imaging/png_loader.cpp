// The PNG load over libpng. This is the one file that calls libpng.
//
// libpng reports a fatal error by a longjmp to the setjmp of the call that reached it. Each call into the library
// is made from a small function of its own holding the setjmp, whose frame has nothing with a destructor, so the
// longjmp skips no C++ clean-up; everything that must be freed (libpng's structs, the row buffers, the picture)
// lives in LoadPng's frame, which no longjmp crosses.
#include "imaging/png_loader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "imaging/exif_orientation.h"
#include "platform/message_presenter.h"

namespace {

constexpr const char* kLibraryCaption = "PNG Library Error";

// The most a chunk libpng keeps may take (an eXIf chunk, a palette): an Exif block holds a few tens of kilobytes,
// and a JPEG's can hold no more than 64 KiB.
constexpr png_alloc_size_t kLargestKeptChunk = 1024 * 1024;

// Chunks the picture does not need. libpng skips them as they come, never inflating a compressed text or
// profile and keeping none of them, whatever size they claim or however many there are.
constexpr png_byte kSkippedChunks[] =
    "bKGD\0cHRM\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int kSkippedChunkCount = 16;

// What the library's callbacks share with the load: the file, the warnings, and the libpng structs, which
// LoadPng's frame frees.
struct Reader {
    png_structp png;            // the read struct
    png_infop info;             // what the header and the chunks before the image data said
    platform::FileHandle file;  // the file being read, not owned
    int warnings;               // libpng's warnings so far; the first is shown
};

void ShowLibraryText(const char* text) {
    platform::ShowErrorMessage(text, kLibraryCaption);
}

[[noreturn]] void ExitToRecoveryPoint(png_structp png, png_const_charp text) {
    ShowLibraryText(text);
    png_longjmp(png, 1);
}

void ShowFirstWarning(png_structp png, png_const_charp text) {
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    if (reader->warnings++ == 0)
        ShowLibraryText(text);
}

void ReadFromPhoto(png_structp png, png_bytep data, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    while (length > 0) {
        const auto ask = static_cast<std::uint32_t>(length < 65536 ? length : 65536);
        std::uint32_t got = 0;
        if (!platform::ReadFromFile(reader->file, data, ask, got))
            png_error(png, "The file could not be read.");
        if (got == 0)
            png_error(png, "The PNG file ends before its picture does.");
        data += got;
        length -= got;
    }
}

// The header and every chunk before the image data, with the transformations that leave 8 or 16 bits a sample
// and 1 to 4 samples a pixel (grey, grey and alpha, RGB, RGB and alpha) set up. False on a library error.
bool ReadHeader(Reader& reader) {
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_set_read_fn(reader.png, &reader, ReadFromPhoto);
    // The picture's size is refused by this program's own bound, with its own message, not by libpng's.
    png_set_user_limits(reader.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(reader.png, kLargestKeptChunk);
    png_set_chunk_cache_max(reader.png, 16);
    png_set_keep_unknown_chunks(reader.png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(reader.png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
    png_read_info(reader.png, reader.info);
    return true;
}

// Sets the transformations up, once the size has passed the bound: palette to RGB, grey of 1, 2 or 4 bits to 8,
// and a tRNS chunk to an alpha channel. Interlaced pictures come pass by pass, each pass as a picture of its own.
bool StartImage(Reader& reader) {
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    const png_byte colour_type = png_get_color_type(reader.png, reader.info);
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(reader.png);
    if (colour_type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(reader.png, reader.info) < 8)
        png_set_expand_gray_1_2_4_to_8(reader.png);
    if (png_get_valid(reader.png, reader.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(reader.png);
    png_read_update_info(reader.png, reader.info);
    return true;
}

bool ReadRow(Reader& reader, png_bytep row) {
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    png_read_row(reader.png, row, nullptr);
    return true;
}

// The Orientation an eXIf chunk before the image data gives; Upright without one. The chunk holds the TIFF
// header and what follows it (libpng passes over one that starts otherwise), which the Exif reader takes after
// the "Exif" and two zero bytes of a JPEG's segment.
exif::Orientation ReadOrientation(const Reader& reader) {
    png_bytep exif = nullptr;
    png_uint_32 length = 0;
    if (png_get_eXIf_1(reader.png, reader.info, &length, &exif) == 0 || exif == nullptr)
        return exif::Orientation::Upright;
    constexpr std::size_t kHeaderLength = 6;
    std::vector<std::uint8_t> payload(kHeaderLength + length);
    std::memcpy(payload.data(), "Exif\0\0", kHeaderLength);
    std::memcpy(payload.data() + kHeaderLength, exif, length);
    return exif::ReadOrientation(payload.data(), payload.size());
}

// 16-bit samples to 8 bits, rounded to the nearest.
inline std::uint32_t ToEightBits(std::uint32_t v) {
    return (v * 255 + 32767) / 65535;
}

// One channel laid on white by its alpha.
inline std::uint8_t OnWhite(std::uint32_t c, std::uint32_t a) {
    return static_cast<std::uint8_t>((c * a + 255 * (255 - a) + 127) / 255);
}

// count pixels of channels samples of depth bits (8 or 16, big-endian) to blue, green, red, spare.
void ConvertRow(const png_byte* in, int channels, int depth, std::int32_t count, std::uint8_t* out) {
    const bool wide = depth == 16;
    const bool alpha = channels == 2 || channels == 4;
    const int colours = alpha ? channels - 1 : channels;
    const std::size_t sample_bytes = wide ? 2 : 1;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t samples[4];
        for (int c = 0; c < channels; ++c) {
            samples[c] = wide ? ToEightBits((std::uint32_t{in[0]} << 8) | in[1]) : in[0];
            in += sample_bytes;
        }
        std::uint32_t red = samples[0];
        std::uint32_t green = colours == 3 ? samples[1] : samples[0];
        std::uint32_t blue = colours == 3 ? samples[2] : samples[0];
        if (alpha) {
            const std::uint32_t a = samples[colours];
            red = OnWhite(red, a);
            green = OnWhite(green, a);
            blue = OnWhite(blue, a);
        }
        out[0] = static_cast<std::uint8_t>(blue);
        out[1] = static_cast<std::uint8_t>(green);
        out[2] = static_cast<std::uint8_t>(red);
        out[3] = 255;
        out += 4;
    }
}

// Frees libpng's structs at the end of LoadPng, however it ends.
struct ReaderCleanup {
    Reader& reader;
    ~ReaderCleanup() { png_destroy_read_struct(&reader.png, reader.info ? &reader.info : nullptr, nullptr); }
};

}  // namespace

FittedLoad LoadPng(platform::FileHandle file,
                   CRasterImage& target,
                   photo::PictureSize size,
                   Rotation rotation,
                   std::int32_t& width,
                   std::int32_t& height,
                   bool* warned,
                   handheld::Fit fit) {
    if (warned)
        *warned = false;
    Reader reader{};
    reader.file = file;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, ExitToRecoveryPoint, ShowFirstWarning);
    if (reader.png == nullptr)
        return FittedLoad::Unreadable;
    ReaderCleanup cleanup{reader};
    reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr || !ReadHeader(reader))
        return FittedLoad::Unreadable;

    const png_uint_32 stored_width = png_get_image_width(reader.png, reader.info);
    const png_uint_32 stored_height = png_get_image_height(reader.png, reader.info);
    if (photo::TooManyPixels(stored_width, stored_height)) {
        ShowLibraryText(photo::TooManyPixelsText(stored_width, stored_height).c_str());
        return FittedLoad::Unreadable;
    }
    const exif::Orientation orientation =
        rotation == Rotation::Upright ? ReadOrientation(reader) : exif::Orientation::Upright;
    const bool swapped = exif::SwapsSides(orientation);
    width = static_cast<std::int32_t>(swapped ? stored_height : stored_width);
    height = static_cast<std::int32_t>(swapped ? stored_width : stored_height);
    const FittedLoad created = photo::CreatePicture(target, width, height, size, fit);
    if (created != FittedLoad::Loaded)
        return created;
    if (!StartImage(reader)) {
        target.Release();
        return FittedLoad::Unreadable;
    }

    const int channels = png_get_channels(reader.png, reader.info);
    const int depth = png_get_bit_depth(reader.png, reader.info);
    const bool interlaced = png_get_interlace_type(reader.png, reader.info) == PNG_INTERLACE_ADAM7;
    std::vector<png_byte> row(png_get_rowbytes(reader.png, reader.info));
    std::vector<std::uint8_t> pixels(4 * static_cast<std::size_t>(stored_width));
    photo::UprightPlacement placement(static_cast<std::int32_t>(stored_width), static_cast<std::int32_t>(stored_height),
                                      orientation, target);
    // Without interlacing there is one pass: every row, every column.
    const int passes = interlaced ? 7 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(stored_height, pass) : stored_height;
        const png_uint_32 columns = interlaced ? PNG_PASS_COLS(stored_width, pass) : stored_width;
        // libpng itself passes over the passes that hold no pixel.
        if (rows == 0 || columns == 0)
            continue;
        const std::int32_t first = interlaced ? PNG_PASS_START_COL(pass) : 0;
        const std::int32_t step = interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
        for (png_uint_32 r = 0; r < rows; ++r) {
            if (!ReadRow(reader, row.data())) {
                target.Release();
                return FittedLoad::Unreadable;
            }
            const auto y = static_cast<std::int32_t>(interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r);
            if (!placement.IsRowNeeded(y))
                continue;
            ConvertRow(row.data(), channels, depth, static_cast<std::int32_t>(columns), pixels.data());
            placement.PutRow(y, first, step, pixels.data(), static_cast<std::int32_t>(columns));
        }
    }
    // The chunks after the image data hold nothing the picture needs, so the file is not read further.
    if (warned)
        *warned = reader.warnings > 0;
    return FittedLoad::Loaded;
}
