// The streaming load's raw-data path: a 4:4:4, 4:2:2 or 4:2:0 YCbCr file read from the library as raw
// (still subsampled) data, and upsampled and converted here for the sampled pixels alone, with the library's own
// integer arithmetic. Only the library's public interface is used; docs/streaming-load.md tells which files take
// this path.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include "imaging/sampling.h"

namespace sampled_decode {

// Before jpeg_start_decompress: asks for raw (still subsampled) data when the file is one whose upsampling and
// colour conversion DecodeRaw reproduces, YCbCr 4:4:4 or 4:2:2 (sequential), or 4:2:0, with the library's default
// (fancy) upsampling, and says whether it did. Every other file keeps the library's own output of whole rows.
bool RequestRawData(j_decompress_ptr cinfo);

// After jpeg_start_decompress of a file RequestRawData took (and the block hooks, where they run): reads every iMCU
// row as raw data and makes, for the sampled pixels only, what the library's fancy upsampling (of a 4:2:2 or 4:2:0
// file) and YCbCr -> BGRX conversion make of them, each sampled stored row into every line of the sampling that
// shows it. Every row of the picture is read, so the data after the last sampled row is read as the full decode
// reads it. False when the library gave fewer rows than asked for. Library errors longjmp out of here, which holds
// nothing that needs a destructor.
bool DecodeRaw(j_decompress_ptr cinfo, const Sampling& sampling);

}  // namespace sampled_decode
