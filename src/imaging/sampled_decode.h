// The streaming load's savings inside the JPEG library: the inverse DCT runs only on the blocks that a sampled
// pixel depends on (the others of a single-scan file not even stored, and read past faster than the library
// would), and 4:4:4, 4:2:2 and 4:2:0 files are upsampled and converted for the sampled pixels alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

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

// How SkipUnsampledBlocks took the decoder.
enum class BlockSkipping {
    None,        // not at all: this library's layout is not one it knows, or the output is scaled
    InverseDct,  // the inverse DCT of the unneeded blocks is left out (files of several scans)
    Decode,      // single-scan files: the unneeded blocks are entropy-decoded past, neither stored nor transformed
    KeptBlocks,  // files of several scans read by ReadAllScans: only the needed blocks were kept, and are transformed
};

// Before jpeg_start_decompress: for a file of several scans (a progressive one), asks for the library's
// buffered-image mode, so that ReadAllScans can read the scans, and says whether it did.
bool RequestBufferedScans(j_decompress_ptr cinfo);

// After jpeg_start_decompress of a file RequestBufferedScans took: reads every scan as jpeg_start_decompress would
// outside that mode, keeping whole only the coefficients of the blocks the sampling needs (as SkipUnsampledBlocks
// describes them) where that saves much of the library's buffer, then starts the output pass (jpeg_start_output),
// which the caller ends with jpeg_finish_output. Then SkipUnsampledBlocks. False when the data suspended.
bool ReadAllScans(j_decompress_ptr cinfo, const Sampling& sampling);

// After jpeg_start_decompress (and ReadAllScans where RequestBufferedScans took the file; before the first row is
// read), makes the decoder skip the inverse DCT of every
// block that none of the sampled pixels depends on: every stored column of sampling.columns by every stored row
// of sampling.rows, with the one neighbouring sample on each side that the library's upsampling of a
// subsampled component reads. A skipped block comes out flat grey (or, in raw data, as it was) and only ever
// reaches pixels outside the sampling, so the sampled pixels are the library's own, byte for byte. The state
// lives in the decoder's image pool and cinfo->client_data, which must be unused. None (and nothing changed)
// where this library's layout is not one the hook knows, or the output is scaled; the decode then simply does
// every block.
BlockSkipping SkipUnsampledBlocks(j_decompress_ptr cinfo, const Sampling& sampling);

// Whether a decoder SkipUnsampledBlocks took for Decode has its MCUs decoded by huffman_decode, standing in for the
// library's Huffman decoder.
bool DecodesWithHuffmanDecode(j_decompress_ptr cinfo);

// Before jpeg_start_decompress: asks for raw (still subsampled) data when the file is one whose upsampling and
// colour conversion DecodeRaw reproduces, YCbCr 4:4:4 or 4:2:2 (sequential), or 4:2:0, with the library's default
// (fancy) upsampling, and says whether it did. Every other file keeps the library's own output of whole rows.
bool RequestRawData(j_decompress_ptr cinfo);

// After jpeg_start_decompress of a file RequestRawData took (and SkipUnsampledBlocks): reads every iMCU row as
// raw data and makes, for the sampled pixels only, what the library's fancy upsampling (of a 4:2:2 or 4:2:0 file)
// and YCbCr -> BGRX conversion make of them, each sampled stored row into every line of the sampling that shows it.
// False when the library gave fewer rows than asked for. Library errors longjmp out of here, which holds nothing
// that needs a destructor.
bool DecodeRaw(j_decompress_ptr cinfo, const Sampling& sampling);

}  // namespace sampled_decode
