// The streaming load's hooks inside the JPEG library, as the load calls them: the inverse DCT runs only on the
// blocks that a sampled pixel depends on, the others of a single-scan file are not even stored (and are read past
// faster than the library would), and of a file of several scans only the needed blocks are kept whole. Only the
// library's public interface appears here; where the guard of library_layout.h is closed every call below leaves
// the decoder as it is, and the library's own full decode runs. docs/streaming-load.md tells the whole pipeline.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include "imaging/sampling.h"

namespace jpeg_internals {

// How SkipUnsampledBlocks took the decoder.
enum class BlockSkipping {
    None,        // not at all: the hooks are not built for this library, or the output is scaled
    InverseDct,  // the inverse DCT of the unneeded blocks is left out (files of several scans)
    Decode,      // single-scan files: the unneeded blocks are entropy-decoded past, neither stored nor transformed
    KeptBlocks,  // files of several scans read by ReadAllScans: only the needed blocks were kept, and are transformed
};

// Whether the hooks are built into this program at all (the guard of library_layout.h).
bool HooksBuiltIn();

// Before jpeg_start_decompress: for a file of several scans (a progressive one), asks for the library's
// buffered-image mode, so that ReadAllScans can read the scans, and says whether it did (never without the hooks).
bool RequestBufferedScans(j_decompress_ptr cinfo);

// After jpeg_start_decompress of a file RequestBufferedScans took: reads every scan as jpeg_start_decompress would
// outside that mode, up to the end of the image, keeping whole only the coefficients of the blocks the sampling
// needs (as SkipUnsampledBlocks describes them) where that saves much of the library's buffer, then starts the
// output pass (jpeg_start_output), which the caller ends with jpeg_finish_output. Then SkipUnsampledBlocks. False
// when the data suspended.
bool ReadAllScans(j_decompress_ptr cinfo, const sampled_decode::Sampling& sampling);

// After jpeg_start_decompress (and ReadAllScans where RequestBufferedScans took the file; before the first row is
// read), makes the decoder skip the inverse DCT of every block that none of the sampled pixels depends on: every
// stored column of sampling.columns by every stored row of sampling.rows, with the one neighbouring sample on each
// side that the library's upsampling of a subsampled component reads. A skipped block comes out flat grey (or, in
// raw data, as it was) and only ever reaches pixels outside the sampling, so the sampled pixels are the library's
// own, byte for byte. The state lives in the decoder's image pool and cinfo->client_data, which must be unused.
// None (and nothing changed) without the hooks, or where the output is scaled; the decode then does every block.
BlockSkipping SkipUnsampledBlocks(j_decompress_ptr cinfo, const sampled_decode::Sampling& sampling);

// Whether a decoder SkipUnsampledBlocks took for Decode has its MCUs decoded by huffman_decode, standing in for the
// library's Huffman decoder.
bool DecodesWithHuffmanDecode(j_decompress_ptr cinfo);

// After SkipUnsampledBlocks took the decoder for Decode, before the first row: the library's own Huffman decoder
// decodes every MCU, huffman_decode none. Its fast path, meeting 0xFF 0xFF inside the image data (which its
// slow path reads as one data byte), abandons the MCU it is in and decodes it again without clearing what it
// stored: which MCU that is depends on how far it has filled its bit buffer, which only its own decoding of every
// MCU before reproduces.
void LeaveHuffmanDecodingToTheLibrary(j_decompress_ptr cinfo);

// Whether a decoder SkipUnsampledBlocks took for Decode, with huffman_decode standing in for the library's fast
// path, met fill bytes where the library's own reading of them could differ from its full decode's: the photo is
// then to be read again after LeaveHuffmanDecodingToTheLibrary. Asked once the rows are read.
bool MetFillBytes(j_decompress_ptr cinfo);

// Whether ReadAllScans had the blocks of at least one of the file's progressive scans decoded by
// progressive_decode, standing in for the library's progressive Huffman decoder.
bool DecodedScansWithProgressiveDecode(j_decompress_ptr cinfo);

}  // namespace jpeg_internals
