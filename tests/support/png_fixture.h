// PNG files made on the spot through libpng's writer, and raw chunks spliced into them, for the PNG load's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// What a PNG holds, sample for sample, as libpng writes it.
struct PngPicture {
    int width = 1;
    int height = 1;
    int colour_type = 2;  // PNG_COLOR_TYPE_*: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGB and alpha
    int depth = 8;        // bits a sample (or a palette index)
    bool interlaced = false;
    // width x height pixels, each with the colour type's samples (one index for a palette), at their depth.
    std::vector<std::uint16_t> samples;
    std::vector<std::uint8_t> palette;        // RGB triples of a palette picture
    std::vector<std::uint8_t> palette_alpha;  // tRNS of a palette picture: the alpha of the first entries
    std::vector<std::uint16_t> transparent;   // tRNS of a grey or RGB picture: the one colour that is see-through
    std::vector<std::uint8_t> exif;           // an eXIf chunk's payload, none when empty
};

// The samples a pixel has in a picture of colour_type.
int ChannelsOf(int colour_type);

// The PNG file of picture.
std::vector<std::uint8_t> EncodePng(const PngPicture& picture);

// One chunk, length, type, data and CRC, as it stands in a file.
std::vector<std::uint8_t> PngChunk(const std::string& type, const std::vector<std::uint8_t>& data);

// png with chunk put right after its IHDR chunk.
std::vector<std::uint8_t> InsertAfterHeader(std::vector<std::uint8_t> png, const std::vector<std::uint8_t>& chunk);

}  // namespace testing_support
