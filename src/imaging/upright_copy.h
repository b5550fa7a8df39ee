// The upright copy: stored pixels of decoded rows put where the photo turned upright has them, for LoadJpeg's
// full raster of a photo whose sides the Exif Orientation swaps. No JPEG library calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace upright_copy {

// The stored rows a batch of a photo of width pixels holds: as many as fit 2 MB, 8 to 64. The more rows a batch,
// the more of each upright row is written at once.
JDIMENSION BatchRows(JDIMENSION width);

// Reverses the order of the count pixels (4 bytes each) of row.
void ReverseRow(std::uint8_t* row, JDIMENSION count);

// Puts a batch of count stored rows of width pixels (4 bytes each, rows row_bytes apart, at in) into the upright
// raster, where stored pixel (x, i) of the batch lies at out + x * column_step + i * row_step, row_step 4 or -4.
void PutBatch(const JSAMPLE* in,
              std::size_t row_bytes,
              JDIMENSION width,
              JDIMENSION count,
              std::uint8_t* out,
              std::ptrdiff_t column_step,
              std::ptrdiff_t row_step);

}  // namespace upright_copy
