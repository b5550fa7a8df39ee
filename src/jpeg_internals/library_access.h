// The one place that turns the decompressor's pointers to the library's private modules into the mirrors of
// library_layout.h, and its client_data into the hooks' state. Nothing else in the program casts to a library
// internal; each accessor below is the cast of one field, so a mirror's use can be found by its accessor's name.
#pragma once

#include "jpeg_internals/library_layout.h"

#if TAVIREL_JPEG_INTERNALS_MIRRORED

namespace jpeg_internals {

struct State;

// cinfo->coef: the coefficient controller (null before jpeg_start_decompress).
inline CoefficientController* CoefficientsOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<CoefficientController*>(cinfo->coef);
}

// cinfo->master: the decompression master.
inline DecompressMaster* MasterOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<DecompressMaster*>(cinfo->master);
}

// cinfo->entropy: the entropy decoder's public part, whichever decoder it is.
inline EntropyDecoder* EntropyOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<EntropyDecoder*>(cinfo->entropy);
}

// cinfo->entropy as the sequential Huffman decoder: only for a decoder known to be one (not arithmetic coded,
// not progressive).
inline HuffmanDecoder* HuffmanDecoderOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<HuffmanDecoder*>(cinfo->entropy);
}

// cinfo->entropy as the progressive Huffman decoder: only for a decoder known to be one (progressive, not
// arithmetic coded).
inline ProgressiveHuffmanDecoder* ProgressiveDecoderOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<ProgressiveHuffmanDecoder*>(cinfo->entropy);
}

// cinfo->inputctl: the input controller.
inline InputController* InputOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<InputController*>(cinfo->inputctl);
}

// cinfo->idct: the inverse DCT module.
inline InverseDctModule* InverseDctOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<InverseDctModule*>(cinfo->idct);
}

// The hooks' state, which they keep in client_data (null where they do not run on this decoder).
inline State* StateOf(j_decompress_ptr cinfo) {
    return static_cast<State*>(cinfo->client_data);
}

}  // namespace jpeg_internals

#endif  // TAVIREL_JPEG_INTERNALS_MIRRORED

namespace jpeg_internals {

// The decompressor as the common fields the memory manager's methods take; part of the library's public
// interface, here so that the hooks' files need no other cast.
inline j_common_ptr CommonOf(j_decompress_ptr cinfo) {
    return reinterpret_cast<j_common_ptr>(cinfo);
}

}  // namespace jpeg_internals
