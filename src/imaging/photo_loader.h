// LoadPhoto and LoadPhotoFitted: a photo file of any format the programs take (JPEG, PNG, HEIF) into the picture
// the JPEG loads make, by the decoder the file's first bytes call for.
#pragma once

#include <cstdint>

#include "imaging/jpeg_loader.h"
#include "imaging/picture_type.h"
#include "imaging/raster_image.h"
#include "platform/file_handle.h"

// The type the first bytes of file tell, read from its start; the file is left at its start again. Unknown when
// nothing can be read.
PictureType ProbePictureType(platform::FileHandle file);

// Whether a file of this type is decoded by one of the loads: JPEG, PNG and HEIF. Everything else goes to the
// JPEG load, which refuses it with its own message.
bool IsTakenPictureType(PictureType type);

// LoadJpeg for every format taken: the whole upright picture into raster (which must be empty), true when it
// loaded. A PNG or HEIF file is decoded by LoadPng or LoadHeif with their messages; anything else is LoadJpeg's.
bool LoadPhoto(platform::FileHandle file, CRasterImage& raster, bool* warned = nullptr);

// LoadJpegFitted for every format taken: colour (which must be empty) is created at handheld::FitSizeFor(fit) of
// the upright photo and holds, byte for byte, what handheld::Resample makes of LoadPhoto's raster.
FittedLoad LoadPhotoFitted(platform::FileHandle file,
                           CRasterImage& colour,
                           std::int32_t& width,
                           std::int32_t& height,
                           bool* warned = nullptr,
                           Rotation rotation = Rotation::Upright,
                           handheld::Fit fit = handheld::Fit::Crop);
