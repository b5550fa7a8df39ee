// The streaming load's savings inside the JPEG library: the inverse DCT runs only on the blocks that a sampled
// pixel depends on, and 4:2:0 files are upsampled and converted for the sampled pixels alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "imaging/handheld_conversion.h"

namespace sampled_decode {

// After jpeg_start_decompress (and before the first row is read), makes the decoder skip the inverse DCT of every
// block that none of the sampled pixels depends on: columns(i) for i < sampled_width by rows(j) for
// j < sampled_height, with the one neighbouring sample on each side that the library's upsampling of a
// subsampled component reads. A skipped block comes out flat grey (or, in raw data, as it was) and only ever
// reaches pixels outside the sampling, so the sampled pixels are the library's own, byte for byte. The state
// lives in the decoder's image pool and cinfo->client_data, which must be unused. False (and nothing changed)
// where this library's layout is not one the hook knows, or the output is scaled; the decode then simply does
// every block.
bool SkipUnsampledBlocks(j_decompress_ptr cinfo,
                         const handheld::NearestSampler& columns,
                         int sampled_width,
                         const handheld::NearestSampler& rows,
                         int sampled_height);

// Before jpeg_start_decompress: asks for raw (still subsampled) data when the file is one whose upsampling and
// colour conversion DecodeRaw reproduces, 4:2:0 YCbCr with the library's default (fancy) upsampling, and says
// whether it did. Every other file keeps the library's own output of whole rows (4:2:2 would gain nothing: the
// library skips its unsampled rows cheaply, and raw data skips none).
bool RequestRawData(j_decompress_ptr cinfo);

// After jpeg_start_decompress of a file RequestRawData took (and SkipUnsampledBlocks): reads every iMCU row as
// raw data and makes, for the sampled pixels only, what the library's fancy upsampling and YCbCr -> BGRX
// conversion make of them, each sampled row into every picture row j that shows it (rows(j)). picture holds
// sampled_height rows of stride bytes, 4 bytes a pixel. False when the library gave fewer rows than asked for.
// Library errors longjmp out of here, which holds nothing that needs a destructor.
bool DecodeRaw(j_decompress_ptr cinfo,
               const handheld::NearestSampler& columns,
               int sampled_width,
               const handheld::NearestSampler& rows,
               int sampled_height,
               std::uint8_t* picture,
               std::size_t stride);

}  // namespace sampled_decode
