// LoadHeif: an HEIF file (a phone's HEIC photo) into the same colour picture the JPEG loads make, through libheif
// and its libde265 decoder.
#pragma once

#include <cstdint>

#include "imaging/jpeg_loader.h"
#include "imaging/raster_image.h"
#include "imaging/upright_placement.h"
#include "platform/file_handle.h"

// Decodes the primary image of the HEIF read from file (from its start) into target, which must be empty: the
// whole picture for PictureSize::Full, its fitted colour picture for PictureSize::Fitted (byte for byte what
// handheld::Resample makes of the full one), made at handheld::FitSizeFor(fit). With Rotation::Upright the
// transformations the file declares (rotation, mirroring, clean aperture) are applied as libheif applies them by
// default, so the photo stands as the phone showed it; with Rotation::AsStored none is. Pixels come out 8 bits a
// channel, blue, green, red, spare (255), libheif's own conversion to RGB; a picture with alpha is laid on white as a
// PNG's is. Colour profiles are not applied.
//
// width and height receive the picture's size (after the transformations, unless AsStored) once it is decoded. A
// primary image whose coded size (its 'ispe') is above kLargestJpegPixels, or whose tiles together are (see
// heif::MeasureHeifDecode), is refused before anything is decoded, with the JPEG loads' message; so is a file whose
// boxes do not fit in one another; a file without a primary image is refused with "The HEIF file has no primary
// image."; those refusals and libheif's errors are shown through the message presenter with the caption "HEIF
// Library Error". Nothing libheif made outlives the call. warned, when given, is false: libheif has no warnings.
FittedLoad LoadHeif(platform::FileHandle file,
                    CRasterImage& target,
                    photo::PictureSize size,
                    Rotation rotation,
                    std::int32_t& width,
                    std::int32_t& height,
                    bool* warned = nullptr,
                    handheld::Fit fit = handheld::Fit::Crop);
