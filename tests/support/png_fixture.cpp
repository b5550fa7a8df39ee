// The PNG fixtures, written by libpng from the samples given.
#include "support/png_fixture.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace testing_support {

// Turns a PngPicture into the bytes of a PNG file held in memory, and builds single chunks to
// splice into such a file. EncodePng first packs the samples into rows, then gives libpng the
// header, the optional chunks and the rows in file order; libpng hands its output back through a
// callback that adds to the result vector. The chunk helpers work on plain bytes without libpng's
// writer, so a test can insert chunks that the writer was never asked for.
int ChannelsOf(int colour_type) {
    switch (colour_type) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

namespace {

// libpng calls this for each piece of output; the io pointer is the vector EncodePng passed to
// png_set_write_fn, so that vector must outlive the writing.
void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered here, but with a null flush function libpng would fall back on its own,
// which takes the io pointer for a FILE.
void Flush(png_structp) {}

// One row of samples packed as the file holds them: big-endian 16-bit samples, or 1, 2 or 4-bit ones filled from
// the top bits of each byte.
std::vector<png_byte> PackRow(const PngPicture& picture, int y) {
    const int channels = ChannelsOf(picture.colour_type);
    const std::size_t count = static_cast<std::size_t>(picture.width) * channels;
    const std::uint16_t* in = picture.samples.data() + static_cast<std::size_t>(y) * count;
    // Rounded up to whole bytes: three 2-bit indices are 6 bits, and (6 + 7) / 8 gives 1 byte. The
    // bytes start at zero, which the |= below relies on.
    std::vector<png_byte> row((count * picture.depth + 7) / 8);
    for (std::size_t i = 0; i < count; ++i) {
        if (picture.depth == 16) {
            row[2 * i] = static_cast<png_byte>(in[i] >> 8);
            row[2 * i + 1] = static_cast<png_byte>(in[i]);
        } else {
            const std::size_t bit = i * picture.depth;
            // At depth 2, sample 1 starts at bit 2 and is shifted left by 8 - 2 - 2 = 4; at depth
            // 8 the shift is 0. A sample must fit its depth, or its upper bits run into the sample
            // before it.
            row[bit / 8] |= static_cast<png_byte>(in[i] << (8 - picture.depth - bit % 8));
        }
    }
    return row;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(const PngPicture& picture) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::vector<png_byte>> rows;
    for (int y = 0; y < picture.height; ++y)
        rows.push_back(PackRow(picture, y));
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    // A fixture libpng refuses is a fault of the test: an empty file comes back, which no load takes.
    if (setjmp(png_jmpbuf(png))) {
        // libpng reports an error by jumping back to the setjmp, so the write struct and info are
        // freed here as well as at the normal end.
        png_destroy_write_struct(&png, &info);
        return {};
    }
    {
        png_set_write_fn(png, &out, Append, Flush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
                     picture.depth, picture.colour_type, picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (!picture.palette.empty()) {
            std::vector<png_color> colours;
            // Only whole triples count: 7 bytes give 2 colours.
            for (std::size_t i = 0; i + 2 < picture.palette.size(); i += 3)
                colours.push_back({picture.palette[i], picture.palette[i + 1], picture.palette[i + 2]});
            png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
        }
        if (!picture.palette_alpha.empty())
            png_set_tRNS(png, info, picture.palette_alpha.data(), static_cast<int>(picture.palette_alpha.size()),
                         nullptr);
        if (!picture.transparent.empty()) {
            png_color_16 colour{};
            // libpng takes gray for a grey picture and the other three fields for an RGB one.
            colour.gray = picture.transparent[0];
            if (picture.transparent.size() == 3) {
                colour.red = picture.transparent[0];
                colour.green = picture.transparent[1];
                colour.blue = picture.transparent[2];
            }
            png_set_tRNS(png, info, nullptr, 0, &colour);
        }
        if (!picture.exif.empty())
            png_set_eXIf_1(png, info, static_cast<png_uint_32>(picture.exif.size()),
                           const_cast<png_bytep>(picture.exif.data()));
        // Writes the chunks set so far, so palette, transparency and Exif have to be set before
        // it.
        png_write_info(png, info);
        if (picture.interlaced)
            png_set_interlace_handling(png);
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> PngChunk(const std::string& type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> chunk;
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<std::uint8_t>(length >> shift));
    chunk.insert(chunk.end(), type.begin(), type.end());
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers type and data but not the 4 length bytes in front.
    const auto crc = static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(chunk.size() - 4)));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    return chunk;
}

std::vector<std::uint8_t> InsertAfterHeader(std::vector<std::uint8_t> png, const std::vector<std::uint8_t>& chunk) {
    // The signature (8 bytes), then IHDR: length, type, 13 bytes of data, CRC.
    constexpr std::size_t kAfterHeader = 8 + 4 + 4 + 13 + 4;
    // The offset is 33, so png must hold at least its signature and IHDR.
    png.insert(png.begin() + kAfterHeader, chunk.begin(), chunk.end());
    return png;
}

}  // namespace testing_support
