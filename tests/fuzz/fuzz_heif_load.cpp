// Any bytes as an HEIF photo: first through the box measure alone, then through both HEIF loads, the conversion and
// the writer (photo_load_fuzzer.h).
#include "imaging/heif_boxes.h"
#include "imaging/heif_loader.h"
#include "photo_load_fuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What the measure lets through is within the bound; what it refuses names a claim above it.
    const heif::Measure measure = heif::MeasureHeifDecode(data, size);
    if (measure.verdict == heif::Verdict::Within && measure.pixels > kLargestJpegPixels)
        __builtin_trap();
    if (measure.verdict == heif::Verdict::TooManyPixels &&
        std::uint64_t{measure.width} * measure.height <= kLargestJpegPixels)
        __builtin_trap();
    // libde265 reports a damaged stream's errors as warnings that libheif 1.15 drops, and leaves the parts it could
    // not decode as its buffers held them: two decodes of such a file in one process differ. So only sizes and
    // outcomes are compared here; the fitted placement is held to the resampled picture by the PNG target.
    return photo_fuzz::Run("photo.heic", LoadHeif, false, data, size);
}
