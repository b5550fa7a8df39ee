// UprightPlacement: where the rows a PNG or HEIF decoder gives land in the picture the caller asked for (the full
// upright picture or its fitted colour picture), and what those decoders share with the JPEG loads: the size
// bound, its message and the sides a raster can have.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/exif_orientation.h"
#include "imaging/jpeg_loader.h"
#include "imaging/raster_image.h"
#include "imaging/whole_picture.h"

namespace photo {

// Whether a decoder makes the whole upright picture (what LoadJpeg makes) or straight its fitted colour picture
// (what LoadJpegFitted makes).
enum class PictureSize { Full, Fitted };

// Whether a picture of width x height pixels is above kLargestJpegPixels, the bound of every photo load.
bool TooManyPixels(std::uint64_t width, std::uint64_t height);

// The refusal of such a picture, word for word the JPEG loads' own: "The picture is W x H pixels (M.m
// megapixels); photos of up to 160 megapixels can be opened."
std::string TooManyPixelsText(std::uint32_t width, std::uint32_t height);

// Creates target (which must be empty) for an upright picture of width x height: at that size for
// PictureSize::Full, at handheld::FitSizeFor(fit) of it for PictureSize::Fitted. Loaded when it was made; Unreadable
// for a side above 32767 (as the JPEG loads refuse it) or when a full picture's memory cannot be had; CannotFit when a
// fitted side is above 32767 or its memory cannot be had.
FittedLoad CreatePicture(CRasterImage& target,
                         std::int64_t width,
                         std::int64_t height,
                         PictureSize size,
                         handheld::Fit fit = handheld::Fit::Crop);

// Puts the pixels of a stored picture into a target made by CreatePicture, turned by an Exif orientation: each
// target pixel gets the stored pixel that handheld::Resample would give it from the whole upright picture, so a
// fitted target holds byte for byte what resampling the full one gives. Stored pixels no target pixel samples are
// passed over.
class UprightPlacement {
  public:
    // For a stored picture of stored_width x stored_height, shown turned by orientation, into target.
    UprightPlacement(std::int32_t stored_width,
                     std::int32_t stored_height,
                     exif::Orientation orientation,
                     CRasterImage& target);

    // Whether any pixel of stored row y lands in the target: a decoder may skip converting the others.
    bool IsRowNeeded(std::int32_t y) const;

    // Puts count pixels of stored row y (bytes blue, green, red, spare each) at the stored columns first,
    // first + step, first + 2 * step, ... (an interlaced pass gives every step-th column). Every index must lie
    // inside the stored picture.
    void PutRow(std::int32_t y, std::int32_t first, std::int32_t step, const std::uint8_t* pixels, std::int32_t count);

  private:
    // The target indices, along one side, that show one upright index: count of them from first on.
    struct Span {
        std::int32_t first = 0;
        std::int32_t count = 0;
    };
    static std::vector<Span> Spans(std::int32_t upright_length, std::int32_t target_length);
    // The target span of the stored row y, along the target's rows (or columns when the sides are swapped).
    const Span& RowSpan(std::int32_t y) const;

    std::int32_t stored_width_;
    std::int32_t stored_height_;
    exif::Orientation orientation_;
    CRasterImage& target_;
    std::vector<Span> columns_;  // per upright column, the target columns that show it
    std::vector<Span> rows_;     // per upright row, the target rows that show it
};

}  // namespace photo
