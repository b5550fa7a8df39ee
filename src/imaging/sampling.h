// The streaming load's sampling: which stored rows and columns of a photo its fitted colour picture shows, and
// where each sampled pixel goes in that picture. Both the JPEG library's hooks and the raw-data decoding read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/exif_orientation.h"
#include "imaging/handheld_conversion.h"
#include "imaging/raster_image.h"

namespace sampled_decode {

// One side of the fitted picture as the stored photo gives it: the stored row (or column) that each of its count
// lines shows. The lines sample the upright side of stored_length by the nearest sampling, counted from the
// stored side's far end when the orientation reverses it.
class SampledAxis {
  public:
    SampledAxis(std::int32_t stored_length, std::int32_t count, bool reversed)
        : sampler_(stored_length, count), count_(count), last_(stored_length - 1), reversed_(reversed) {}
    std::int32_t Count() const { return count_; }
    // The stored index that line i shows (0 <= i < Count()).
    std::int32_t operator()(std::int32_t i) const {
        const std::int32_t index = sampler_(i);
        return reversed_ ? last_ - index : index;
    }
    // The line at place p of the lines taken in stored order: their stored indices never decrease with p.
    std::int32_t InStoredOrder(std::int32_t p) const { return reversed_ ? count_ - 1 - p : p; }

  private:
    handheld::NearestSampler sampler_;
    std::int32_t count_;
    std::int32_t last_;
    bool reversed_;
};

// The fitted colour picture as lines of stored rows: line k, element e shows stored pixel (columns(e), rows(k))
// and lies at picture + k * line_step + e * element_step. The lines are the picture's rows, or its columns when
// the orientation swaps the sides, so that every stored row read lands on whole lines.
struct Sampling {
    SampledAxis rows;
    SampledAxis columns;
    std::uint8_t* picture;
    std::ptrdiff_t line_step;
    std::ptrdiff_t element_step;

    std::uint8_t* Pixel(std::int32_t line, std::int32_t element) const {
        return picture + line * line_step + element * element_step;
    }
    // Line from copied onto line to: a stored row shown on several lines of a picture fitted larger than the photo.
    void CopyLine(std::int32_t from, std::int32_t to) const;
};

// The sampling of colour (created at the fitted size of the upright photo) from a stored photo of stored_width x
// stored_height that orientation turns upright.
Sampling SampleUpright(CRasterImage& colour,
                       std::int32_t stored_width,
                       std::int32_t stored_height,
                       exif::Orientation orientation);

}  // namespace sampled_decode
