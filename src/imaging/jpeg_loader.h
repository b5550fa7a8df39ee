// LoadJpeg: decodes one JPEG file into a 32-bit raster at full size; LoadJpegFitted: straight into its fitted
// colour picture, without the full-size raster.
#pragma once

#include <cstdint>

#include "imaging/raster_image.h"
#include "imaging/whole_picture.h"
#include "platform/file_handle.h"

// The largest picture either load opens: 160 megapixels. The largest camera photos have about 150 (14204 x
// 10652), so no photo is turned away, while what the limit allows fits the 2 GB of a 32-bit process: both programs
// open photos through LoadJpegFitted, which keeps no full-size raster, but libjpeg's coefficient buffers of a
// progressive file can reach 960 MB (three full-size components), and LoadJpeg's full-size raster of 160
// megapixels is 640 MB. A frame that claims more (a few bytes can claim 32767 x 32767, 4 GB of raster) is refused
// with a message naming its size before anything is allocated for it. The desktop program is linked
// large-address-aware, as a block of that size is more than a 32-bit program finds in one piece below 2 GB; a
// picture whose memory cannot be had all the same fails as before, the raster silently, the library with its own
// message.
constexpr std::uint64_t kLargestJpegPixels = 160000000;

// The most scans a file may have. A progressive photo has about 10; a hundred leaves room for any encoder's
// script. Each scan walks the whole frame's blocks even when it holds no data, so a file of nothing but empty
// scans costs up to a hundred passes over the frame before it is refused: about 4 seconds more at the largest
// picture allowed.
constexpr int kMostJpegScans = 100;

// Decodes the JPEG read from file (an open handle, read from its current position) into raster, which must be
// empty, turned upright by the Orientation of its Exif segment (a photo without one, or with a damaged segment,
// as stored). Pixels come out blue, green, red, spare (255). True when the whole picture was decoded. The
// library's fatal errors and the first warning of a decode are shown through the message presenter with the
// caption "JPEG Library Error", and so are the refusals of a picture above kLargestJpegPixels and of a file with
// more than kMostJpegScans scans; every other failure is silent and the caller shows its own message. warned,
// when given, tells on success whether the library warned (a damaged or cut file, decoded as far as it goes).
bool LoadJpeg(platform::FileHandle file, CRasterImage& raster, bool* warned = nullptr);

// Whether LoadJpegFitted turns the photo upright by its Exif Orientation, as LoadJpeg always does, or keeps the
// stored rows and columns.
enum class Rotation { Upright, AsStored };

enum class FittedLoad {
    Loaded,
    Unreadable,  // what LoadJpeg refuses: not a JPEG, a library error, a side above 32767, not grey or colour,
                 // too many pixels or scans
    CannotFit,   // a fitted side above 32767, or no memory for the colour picture
};

// Decodes the JPEG read from file into its fitted colour picture: colour (which must be empty) is created at
// handheld::FitSize of the photo and holds, byte for byte, what handheld::Resample makes of LoadJpeg's raster
// (with Rotation::AsStored, of the raster of the stored picture). Only what the nearest sampling reads is decoded
// in full: the inverse DCT runs on the blocks the sampled pixels depend on alone (where the build has the hooks
// inside libjpeg-turbo 2.1; docs/streaming-load.md tells which photos take which path), the library skips whole row
// groups between sampled rows, 4:2:0 files are upsampled and converted for the sampled pixels alone, and no
// full-size picture exists; a photo turned upright samples its stored rows and columns where the upright
// picture's samples fall, so it decodes no more. width and height receive the photo's size once its header is
// read, upright as it is fitted. The data after the last sampled row is read up to the end of the image as
// LoadJpeg reads it, so that both loads take and refuse the same files, and the library's messages go where
// LoadJpeg's go (once the load has ended) and warn where LoadJpeg warns; warned, when given, tells what it tells
// for LoadJpeg. file is read from its start; a photo whose image data holds fill bytes (0xFF 0xFF, a damaged
// file) is read again from there, so file must be a file that can be sought.
// With handheld::Fit::Whole the colour picture is made at handheld::WholeSize instead, sampled the same way.
FittedLoad LoadJpegFitted(platform::FileHandle file,
                          CRasterImage& colour,
                          std::int32_t& width,
                          std::int32_t& height,
                          bool* warned = nullptr,
                          Rotation rotation = Rotation::Upright,
                          handheld::Fit fit = handheld::Fit::Crop);
