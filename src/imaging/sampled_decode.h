// The streaming load's savings inside the JPEG library: the inverse DCT runs only on the blocks that a sampled
// pixel depends on.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include "imaging/handheld_conversion.h"

namespace sampled_decode {

// After jpeg_start_decompress (and before the first row is read), makes the decoder skip the inverse DCT of every
// block that none of the sampled pixels depends on: columns(i) for i < sampled_width by rows(j) for
// j < sampled_height, with the one neighbouring sample on each side that the library's upsampling of a
// subsampled component reads. A skipped block comes out flat grey and only ever reaches pixels outside the
// sampling, so the sampled pixels are the library's own, byte for byte. The state lives in the decoder's image
// pool and cinfo->client_data, which must be unused. False (and nothing changed) where this library's layout is
// not one the hook knows, or the output is scaled; the decode then simply does every block.
bool SkipUnsampledBlocks(j_decompress_ptr cinfo,
                         const handheld::NearestSampler& columns,
                         int sampled_width,
                         const handheld::NearestSampler& rows,
                         int sampled_height);

}  // namespace sampled_decode
