// The state of the streaming load's hooks inside the JPEG library, kept in the decoder's image pool and reached
// through its client_data (library_access.h), and the small pieces of the library's own work that more than one
// hook repeats. Only where the guard of library_layout.h is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/huffman_decode.h"
#include "jpeg_internals/library_access.h"

#if TAVIREL_JPEG_INTERNALS_MIRRORED

namespace jpeg_internals {

struct KeptCoefficients;

constexpr JDIMENSION kNoRow = ~JDIMENSION{0};

struct ComponentState {
    InverseDct library;         // the library's own method for this component
    JSAMPARRAY block_row_zero;  // the output rows of block row 0 of the iMCU row being transformed
    JDIMENSION imcu_row;        // that iMCU row, kNoRow before the first
    JDIMENSION block_columns;   // the sizes of the two maps: the component's blocks across and down
    JDIMENSION block_rows;
    unsigned char* column_needed;  // block_columns flags
    unsigned char* row_needed;     // block_rows flags
};

// Block n of an MCU: of which component, and at which block row and column of the MCU.
struct BlockPlace {
    jpeg_component_info* component;
    int row;
    JDIMENSION column;
};

struct McuColumn {
    unsigned needed;
    unsigned present;  // the blocks inside the picture (an MCU of the last column may have fewer) of components used
    JDIMENSION next_needed;  // the first MCU column from this one on with a needed block, MCUs_per_row for none
};

struct State {
    ComponentState component[MAX_COMPONENTS];
    // The library upsamples and converts whole rows, skipped blocks too, so they get defined samples; raw data is
    // read only where the sampling looks.
    bool fill_skipped;
    // For DecompressSampledBlocks: the coefficient blocks of one MCU, where each lies, and for each MCU column
    // the blocks (bit n for block n of the MCU) in needed columns and those present at all.
    JBLOCKROW mcu_blocks[D_MAX_BLOCKS_IN_MCU];
    BlockPlace place[D_MAX_BLOCKS_IN_MCU];
    McuColumn* mcu_columns;
    bool flat_blocks;  // the library's inverse DCT is the accurate integer one, whose flat blocks FlatSample makes
    // The MCUs are decoded, or read past, by huffman_decode rather than the library; null where the
    // decoder is not one it can stand in for.
    huffman_decode::McuLayout* huffman_layout;
    // A file of several scans read by ReadAllScans: the coefficients it keeps; null where the library keeps them.
    KeptCoefficients* kept;
    // Of those scans, progressive_decode decoded the blocks of at least one.
    bool progressive_decode_used;
    // Where huffman_decode stands in for the library's fast path (no restart markers): whether fill bytes, 0xFF
    // 0xFF, were met in the data it read or within reach of the library's (LeaveHuffmanDecodingToTheLibrary), and
    // how far the source's present buffer has been looked at, from where.
    bool watch_fill_bytes;
    bool fill_bytes;
    const JOCTET* looked_from;
    const JOCTET* looked_to;
};

inline void Fill(JSAMPARRAY output, JDIMENSION output_column, int sample) {
    for (int row = 0; row < DCTSIZE; ++row)
        std::memset(output[row] + output_column, sample, DCTSIZE);
}

inline void FillGrey(JSAMPARRAY output, JDIMENSION output_column) {
    Fill(output, output_column, CENTERJSAMPLE);
}

// The sample of every pixel of a block whose coefficients other than the DC one are all zero, as the library's
// accurate integer inverse DCT makes it: the dequantized DC value times 4 after its first pass, rounded down by 5
// bits after its second, centred. -1 for any other block, and where that value would have to be clamped (the
// library's C and SIMD ways of clamping differ far out of range, so that is left to it).
// Four coefficients read as one word, all but the first (the DC one of a block's first four).
static_assert(sizeof(JCOEF) == 2, "four coefficients to a 64-bit word");
inline const std::uint64_t kAllButFirst = [] {
    const JCOEF first_four[4] = {0, -1, -1, -1};
    std::uint64_t word;
    std::memcpy(&word, first_four, sizeof word);
    return word;
}();

// FlatSample of a block known to hold its DC coefficient dc alone.
inline int FlatDcSample(JCOEF dc, const JQUANT_TBL& quantization) {
    const long workspace = static_cast<long>(dc) * quantization.quantval[0] * 4;
    const long sample = (workspace + 16) >> 5;
    return sample < -CENTERJSAMPLE || sample >= CENTERJSAMPLE ? -1 : static_cast<int>(sample) + CENTERJSAMPLE;
}

inline int FlatSample(const JCOEF* block, const JQUANT_TBL& quantization) {
    std::uint64_t any = 0;
    for (int k = 0; k < DCTSIZE2; k += 4) {
        std::uint64_t four;
        std::memcpy(&four, block + k, sizeof four);
        any |= k == 0 ? four & kAllButFirst : four;
    }
    return any ? -1 : FlatDcSample(block[0], quantization);
}

// The one-pass coefficient controller's iMCU row reset (start_iMCU_row of jdcoefct.h): an interleaved scan has one
// MCU row per iMCU row, a single component's scan v_samp_factor block rows, fewer in the last iMCU row.
inline void StartImcuRow(j_decompress_ptr cinfo) {
    CoefficientController& coef = *CoefficientsOf(cinfo);
    if (cinfo->comps_in_scan > 1)
        coef.MCU_rows_per_iMCU_row = 1;
    else if (cinfo->input_iMCU_row < cinfo->total_iMCU_rows - 1)
        coef.MCU_rows_per_iMCU_row = cinfo->cur_comp_info[0]->v_samp_factor;
    else
        coef.MCU_rows_per_iMCU_row = cinfo->cur_comp_info[0]->last_row_height;
    coef.MCU_ctr = 0;
    coef.MCU_vert_offset = 0;
}

// Leaves the library's bit buffer (bitstate, of whichever Huffman decoder) and data source where position stands
// after huffman_decode's reader read from them, and gives the library's warning for each bad code it counted.
void HandBackBits(huffman_decode::Position position, j_decompress_ptr cinfo, BitReaderState& bitstate);

// Where it saves much of the library's coefficient buffer, has a file of several scans, before its first MCU,
// read with only the blocks state's maps need kept whole (state.kept), and says whether it did.
bool KeepNeededBlocks(j_decompress_ptr cinfo, State& state);

// After the output pass of a file KeepNeededBlocks took has started, with state.component's library methods set:
// the kept blocks transformed where the sampling needs them, and true; unless the library chose its block
// smoothing, which reads the blocks around each one, when they go back to it (as GiveBackKept) and false.
bool TransformKeptBlocks(j_decompress_ptr cinfo, State& state);

// Hands the blocks KeepNeededBlocks kept back to the library, in its own buffer, for an output pass that reads
// them there; state.kept becomes null.
void GiveBackKept(j_decompress_ptr cinfo, State& state);

}  // namespace jpeg_internals

#endif  // TAVIREL_JPEG_INTERNALS_MIRRORED
