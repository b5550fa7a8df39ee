// The Huffman decoding of a progressive JPEG's scans, faster than the library's (jdphuff.c): huffman_decode's
// reader and lookup, a run of an AC scan's blocks decoded in one loop with the reader in registers, and a block
// no sampled pixel needs known only by its DC coefficient and which of its other coefficients are nonzero, all
// that later scans read of it (a refinement scan reads a correction bit for each of those, and places a new
// coefficient among the others). Every code is taken as the library takes it, a damaged one too, so that the kept
// blocks, the nonzero bits, the DC predictions, the end-of-band run and the position in the data after each block
// are the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "imaging/huffman_decode.h"

namespace progressive_decode {

// An AC scan's band of coefficients, start to end in zigzag order, at bit position shift: a first scan gives
// their values, a refinement scan one more bit of each.
struct Band {
    int start;
    int end;
    int shift;
    bool refining;
    // Of each zigzag place k: bit n set for each natural place n of the band's coefficients from k to its end.
    std::uint64_t from[DCTSIZE2 + 1];
};

Band MakeBand(int start, int end, int shift, bool refining);

// Where the reading stands: the bit reading's position (every bad code counted in bad_codes, as the library's
// progressive decoder warns of each; the DC predictions of the scan's components in last_dc), and the blocks left
// of the end-of-band run.
struct Position {
    huffman_decode::Position bits;
    unsigned eob_run;
};

// A row of blocks of the scan's component: each kept whole (its coefficients, in natural order) or known by
// nonzero alone (bit n for natural place n nonzero).
struct BlockRow {
    JBLOCKROW kept;                   // the row's kept blocks, null where it keeps none
    const std::int32_t* column_slot;  // of each block column, its place among the kept blocks; -1 for none
    std::uint64_t* nonzero;           // of each block column, for the blocks not kept
};

// The bytes a block may read at most, stuffed zero bytes and read-ahead included.
std::size_t BytesPerBlockAtMost();

// Decodes the blocks of row from column first on, up to end, each only while at least BytesPerBlockAtMost bytes
// are left, as the library's decode_mcu_AC_first or decode_mcu_AC_refine would, and returns the column of the
// first block not decoded; position stands after the last one decoded. It stops before a block whose data
// reaches a marker, which is the library's to handle (that block's kept coefficients may have been written, as
// the library's own decoder leaves them when it must give a block up).
JDIMENSION DecodeBlocks(const huffman_decode::Table& table,
                        const Band& band,
                        Position& position,
                        const BlockRow& row,
                        JDIMENSION first,
                        JDIMENSION end);

// The blocks of an MCU of a DC scan, as the library lists them: for each, the scan's component whose DC
// prediction it continues, that component's DC table (a first scan's), and where its DC coefficient is kept (a
// kept block's first coefficient, or the DC coefficient kept of a block that is not).
struct DcMcu {
    int blocks;
    int component[D_MAX_BLOCKS_IN_MCU];
    const huffman_decode::Table* table[D_MAX_BLOCKS_IN_MCU];
    JCOEF* coefficient[D_MAX_BLOCKS_IN_MCU];
};

// The bytes an MCU of a DC scan of blocks blocks may read at most.
std::size_t BytesPerDcMcuAtMost(int blocks);

// Decodes one MCU of a DC scan, as the library's decode_mcu_DC_first (refining false) or decode_mcu_DC_refine
// would, the value at bit position shift. False, with position and every coefficient unchanged, where fewer than
// BytesPerDcMcuAtMost bytes are left, its data reaches a marker, or a DC prediction would overflow (which the
// library refuses): the library's to take.
bool DecodeDcMcu(const DcMcu& mcu, int shift, bool refining, Position& position);

}  // namespace progressive_decode
