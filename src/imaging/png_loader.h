// LoadPng: a PNG file into the same colour picture the JPEG loads make, through libpng.
#pragma once

#include <cstdint>

#include "imaging/jpeg_loader.h"
#include "imaging/raster_image.h"
#include "imaging/upright_placement.h"
#include "platform/file_handle.h"

// Decodes the PNG read from file (from its current position) into target, which must be empty: the whole upright
// picture for PictureSize::Full, its fitted colour picture for PictureSize::Fitted (byte for byte what
// handheld::Resample makes of the full one), made at handheld::FitSizeFor(fit). Every colour type and depth, interlaced
// or not, comes out as 8 bits a channel, blue, green, red, spare (255): 16-bit samples become (v * 255 + 32767) /
// 65535, palette entries and grey their colours, and a picture with alpha (an alpha channel or a tRNS chunk) is laid on
// white, each channel (c * a + 255 * (255 - a) + 127) / 255. Gamma, chromaticities and colour profiles are not applied:
// the samples are taken as the sRGB values almost every PNG holds. With Rotation::Upright the picture is turned by the
// Orientation of an eXIf chunk before the image data, as a JPEG's by its Exif segment.
//
// width and height receive the upright size once the header is read. A picture above kLargestJpegPixels is
// refused from its header with the JPEG loads' message; that refusal, libpng's errors (a damaged or cut file) and
// its first warning are shown through the message presenter with the caption "PNG Library Error". Text chunks,
// colour profiles and every other chunk the picture does not need are skipped unread, so none of them costs
// memory. warned, when given, tells on success whether libpng warned.
FittedLoad LoadPng(platform::FileHandle file,
                   CRasterImage& target,
                   photo::PictureSize size,
                   Rotation rotation,
                   std::int32_t& width,
                   std::int32_t& height,
                   bool* warned = nullptr,
                   handheld::Fit fit = handheld::Fit::Crop);
