// The placement of decoded rows into the upright or fitted picture, and the bounds every photo decoder shares.
#include "imaging/upright_placement.h"

#include <cstdio>
#include <cstring>

#include "imaging/handheld_conversion.h"

namespace photo {

namespace {

// CreatePicture narrows sides to 16 bits only after testing them against this bound, so no cast
// there can wrap.
constexpr std::int64_t kLargestSide = 32767;  // a raster's sides are 16-bit signed

}  // namespace

// A picture of exactly kLargestJpegPixels still passes, as only a larger one is refused.
bool TooManyPixels(std::uint64_t width, std::uint64_t height) {
    // Neither side of any format's header reaches 2^32, so the product cannot overflow.
    return width * height > kLargestJpegPixels;
}

std::string TooManyPixelsText(std::uint32_t width, std::uint32_t height) {
    // One factor is widened first so that the product is taken in 64 bits: 70000 x 70000 would
    // wrap in 32. For 10001 x 10000 the 100010000 pixels give 1001 tenths, printed as 100.1.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    // In tenths of a megapixel, rounded up, so a picture just over the limit never reads as at it.
    const std::uint64_t tenths = (pixels + 99999) / 100000;
    char text[160];
    std::snprintf(text, sizeof text,
                  "The picture is %u x %u pixels (%llu.%llu megapixels); photos of up to %llu megapixels can be "
                  "opened.",
                  width, height, static_cast<unsigned long long>(tenths / 10),
                  static_cast<unsigned long long>(tenths % 10),
                  static_cast<unsigned long long>(kLargestJpegPixels / 1000000));
    return text;
}

FittedLoad CreatePicture(CRasterImage& target,
                         std::int64_t width,
                         std::int64_t height,
                         PictureSize size,
                         handheld::Fit fit) {
    // The sides are tested while still 64-bit, before any narrowing, and a refusal here leaves
    // target untouched, unlike the later failures, which release it.
    if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
        return FittedLoad::Unreadable;
    if (size == PictureSize::Full) {
        if (!target.Create(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), 32)) {
            target.Release();
            return FittedLoad::Unreadable;
        }
        return FittedLoad::Loaded;
    }
    const handheld::FittedSize fitted =
        handheld::FitSizeFor(fit, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    // Fitting can enlarge a photo, so the fitted sides need their own test, and it must come
    // before Create for the casts to hold. The photo itself was acceptable, hence CannotFit
    // instead of Unreadable.
    if (fitted.width > kLargestSide || fitted.height > kLargestSide ||
        !target.Create(static_cast<std::int16_t>(fitted.width), static_cast<std::int16_t>(fitted.height), 32)) {
        target.Release();
        return FittedLoad::CannotFit;
    }
    return FittedLoad::Loaded;
}

// Inverts the sampler: if four target indices sample 0, 0, 1, 1, upright index 0 gets first 0 and
// count 2, and index 1 gets first 2 and count 2. An index that is never sampled keeps count 0,
// which means not shown.
std::vector<UprightPlacement::Span> UprightPlacement::Spans(std::int32_t upright_length, std::int32_t target_length) {
    // The sampling never decreases, so the target indices that show one upright index follow each other.
    std::vector<Span> spans(static_cast<std::size_t>(upright_length));
    const handheld::NearestSampler sampler(upright_length, target_length);
    for (std::int32_t i = 0; i < target_length; ++i) {
        Span& span = spans[static_cast<std::size_t>(sampler(i))];
        if (span.count++ == 0)
            span.first = i;
    }
    return spans;
}

// The target must already have its final size, because the spans are worked out once from its
// sides. With swapped sides a stored 4000 x 3000 photo gets 3000 column spans and 4000 row spans.
UprightPlacement::UprightPlacement(std::int32_t stored_width,
                                   std::int32_t stored_height,
                                   exif::Orientation orientation,
                                   CRasterImage& target)
    : stored_width_(stored_width), stored_height_(stored_height), orientation_(orientation), target_(target) {
    const bool swapped = exif::SwapsSides(orientation);
    columns_ = Spans(swapped ? stored_height : stored_width, target.GetWidth());
    rows_ = Spans(swapped ? stored_width : stored_height, target.GetHeight());
}

// Requires 0 <= y < stored_height, which is not checked. With reversed rows and a height of 3000,
// y = 0 looks up span 2999.
const UprightPlacement::Span& UprightPlacement::RowSpan(std::int32_t y) const {
    const std::int32_t upright = exif::ReversesRows(orientation_) ? stored_height_ - 1 - y : y;
    return exif::SwapsSides(orientation_) ? columns_[static_cast<std::size_t>(upright)]
                                          : rows_[static_cast<std::size_t>(upright)];
}

bool UprightPlacement::IsRowNeeded(std::int32_t y) const {
    return RowSpan(y).count > 0;
}

// Pixel k belongs to stored column first + k * step, so a sparse row can be put too: first 4 and
// step 8 give columns 4, 12, 20. Each such column must lie within the stored width.
void UprightPlacement::PutRow(std::int32_t y,
                              std::int32_t first,
                              std::int32_t step,
                              const std::uint8_t* pixels,
                              std::int32_t count) {
    const Span& row_span = RowSpan(y);
    if (row_span.count == 0)
        return;
    const bool swapped = exif::SwapsSides(orientation_);
    const bool reversed = exif::ReversesColumns(orientation_);
    const std::vector<Span>& along = swapped ? rows_ : columns_;
    std::uint8_t* const bits = target_.GetBits();
    const std::size_t stride = target_.GetStride();
    for (std::int32_t k = 0; k < count; ++k) {
        const std::int32_t x = first + k * step;
        const Span& span = along[static_cast<std::size_t>(reversed ? stored_width_ - 1 - x : x)];
        const std::uint8_t* pixel = pixels + 4 * static_cast<std::size_t>(k);
        // The pixel fills the whole rectangle of both spans, 2 x 3 giving six copies, and a column
        // with count 0 writes nothing.
        for (std::int32_t a = span.first; a < span.first + span.count; ++a) {
            for (std::int32_t b = row_span.first; b < row_span.first + row_span.count; ++b) {
                // Without swapped sides a is a target column and b a target row; with them the other way round.
                const std::size_t column = static_cast<std::size_t>(swapped ? b : a);
                const std::size_t row = static_cast<std::size_t>(swapped ? a : b);
                std::memcpy(bits + row * stride + 4 * column, pixel, 4);
            }
        }
    }
}

}  // namespace photo
