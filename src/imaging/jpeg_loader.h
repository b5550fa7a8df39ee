// LoadJpeg: decodes one JPEG file into a 32-bit raster at full size; LoadJpegFitted: straight into its fitted
// colour picture, without the full-size raster.
#pragma once

#include <cstdint>

#include "imaging/raster_image.h"
#include "platform/file_handle.h"

// Decodes the JPEG read from file (an open handle, read from its current position) into raster, which must be
// empty. Pixels come out blue, green, red, spare (255). True when the whole picture was decoded. The library's fatal
// errors and the first warning of a decode are shown through the message presenter with the caption
// "JPEG Library Error"; every other failure is silent and the caller shows its own message.
bool LoadJpeg(platform::FileHandle file, CRasterImage& raster);

enum class FittedLoad {
    Loaded,
    Unreadable,  // what LoadJpeg refuses: not a JPEG, a library error, a side above 32767, not grey or colour
    CannotFit,   // a fitted side above 32767, or no memory for the colour picture
};

// Decodes the JPEG read from file into its fitted colour picture: colour (which must be empty) is created at
// handheld::FitSize of the photo and holds, byte for byte, what handheld::Resample makes of LoadJpeg's raster.
// Only what the nearest sampling reads is decoded in full: the inverse DCT runs on the blocks the sampled
// pixels depend on alone, the library skips whole row groups between sampled rows, 4:2:0 files are upsampled
// and converted for the sampled pixels alone, and no full-size picture exists. width and height receive the photo's own size once its header is read. The library's
// messages go where LoadJpeg's go; the warnings of a damaged end of the file may be missed when the sampling
// reads none of its rows.
FittedLoad LoadJpegFitted(platform::FileHandle file, CRasterImage& colour, std::int32_t& width, std::int32_t& height);
