// The Huffman decoding of a sequential JPEG scan's MCUs, faster than the library's: a table looked up by the next
// ten bits gives a coefficient's code and value bits together, the bit buffer is kept at the top of a word, and
// an MCU no sampled pixel needs is only read past (the library decodes every coefficient of a block it is told to
// discard). Every code is taken as the library takes it, a damaged one too, so the coefficients, the position in
// the data and the DC predictions after an MCU are the library's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace huffman_decode {

constexpr int kLookupBits = 10;

// One Huffman table, for DC or AC coefficients.
struct Table {
    // By the next kLookupBits bits: the code's length (bits 0-4, 0 for a code longer than kLookupBits or none; for
    // an AC code the length of code and value bits together), the value bits' (5-8), and for an AC code its zero
    // run (9-12) and whether it ends the block (13).
    std::uint16_t lookup[1 << kLookupBits];
    // The canonical decoding of longer codes, as the library's derived tables hold it.
    std::int32_t maxcode[18];  // the largest code of each length, -1 for none; [17] a sentinel
    std::int32_t valoffset[18];
    std::uint8_t values[256];
};

// Builds table from the library's; false for a table the library would not accept either.
bool Build(const JHUFF_TBL& library_table, bool dc, Table& table);

// The blocks of an MCU: the tables of each, and the component whose DC prediction it continues (-1 where the
// prediction is not kept, as the library keeps it only for components the output needs).
struct McuLayout {
    int blocks;
    const Table* dc[D_MAX_BLOCKS_IN_MCU];
    const Table* ac[D_MAX_BLOCKS_IN_MCU];
    int prediction[D_MAX_BLOCKS_IN_MCU];
};

// Where the reading stands: the unread bytes of the data source and the bit buffer (its low bits bits unread,
// as the library keeps its own), and the DC predictions of the scan's components. And the bad codes the library
// would warn about: its own decoder warns of a bad code only on its slow path, which it takes for every MCU of a
// file with restart markers and for one that begins with fewer than a few hundred bytes left in the source's
// buffer; an MCU that begins with fewer than warn_below bytes left counts its bad codes in bad_codes.
struct Position {
    const JOCTET* next;
    std::size_t bytes_left;
    std::uint64_t buffer;
    int bits;
    int last_dc[MAX_COMPS_IN_SCAN];
    std::size_t warn_below = 0;
    unsigned bad_codes = 0;
    bool fill_bytes = false;  // an MCU was given up at 0xFF 0xFF (fill bytes) in the data
};

// The warn_below of the library's own decoder (jdhuff.c): the slow path for every MCU with restart markers, else
// below 512 bytes for each block of the MCU.
inline std::size_t LibraryWarnsBelow(unsigned restart_interval, int blocks_in_mcu) {
    return restart_interval != 0 ? ~std::size_t{0} : static_cast<std::size_t>(DCTSIZE2) * 8 * blocks_in_mcu;
}

// The bytes an MCU of this layout may read at most, stuffed zero bytes and read-ahead included.
std::size_t BytesPerMcuAtMost(const McuLayout& layout);

// Reads past up to count MCUs, each only while at least BytesPerMcuAtMost bytes are left, and returns how many
// it passed, position standing after the last (bad_codes counted for those). It stops short before an MCU whose
// data reaches a marker, which is the library's to handle.
std::size_t SkipMcus(const McuLayout& layout, Position& position, std::size_t count);

// Decodes one MCU into blocks (layout.blocks of them, zeroed), in natural order, as the library's decode_mcu
// does; false, with position unchanged (but blocks perhaps written), where fewer than BytesPerMcuAtMost bytes are
// left or its data reaches a marker.
bool DecodeMcu(const McuLayout& layout, Position& position, const JBLOCKROW* blocks);

// As DecodeMcu, but only the blocks whose bit is set in stored (bit n for block n) are zeroed here and decoded
// into; the others are read past and left as they are. ac gets bit n set for each stored block given an AC
// coefficient (every coefficient stored is nonzero), so that a block without is known to hold its DC one alone.
bool DecodeMcu(const McuLayout& layout, Position& position, const JBLOCKROW* blocks, unsigned stored, unsigned& ac);

}  // namespace huffman_decode
