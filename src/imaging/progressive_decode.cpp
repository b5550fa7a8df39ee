// The progressive scans' decoding, each case as jdphuff.c's decode_mcu_DC_first, decode_mcu_DC_refine,
// decode_mcu_AC_first and decode_mcu_AC_refine take it. A damaged code is the library's too: a run of 17 bits that is
// no code is the symbol 0, and a refinement's new coefficient of a size other than 1 still reads one sign bit; both are
// counted for the library's warning.
#include "imaging/progressive_decode.h"

#include <climits>
#include <cstring>

#include "imaging/huffman_reader.h"

namespace progressive_decode {
namespace {

using huffman_decode::ActiveReader;
using huffman_decode::kLengthMask;
using huffman_decode::kLookupBits;
using huffman_decode::kNaturalOrder;
using huffman_decode::kRunShift;
using huffman_decode::kSizeShift;
using huffman_decode::Table;

// How many of bits are set.
inline unsigned CountBits(std::uint64_t bits) {
    // Two words of 32 bits: 32-bit builds have no instruction for it and no 64-bit registers.
    const auto count = [](std::uint32_t word) {
        word -= word >> 1 & 0x55555555U;
        word = (word & 0x33333333U) + (word >> 2 & 0x33333333U);
        word = (word + (word >> 4)) & 0x0F0F0F0FU;
        return (word * 0x01010101U) >> 24;
    };
    return count(static_cast<std::uint32_t>(bits)) + count(static_cast<std::uint32_t>(bits >> 32));
}

inline std::uint64_t Bit(int place) {
    return std::uint64_t{1} << place;
}

// The next AC symbol at the reader, its code's bits taken (not its value bits): the zero run and the size.
template <class R>
[[gnu::always_inline]] inline void NextSymbol(const Table& table, R& reader, int& run, int& size) {
    reader.FillAtOnce();
    const unsigned entry = table.lookup[reader.Peek(kLookupBits)];
    if (entry & kLengthMask) {
        size = static_cast<int>(entry >> kSizeShift & 0xF);
        run = static_cast<int>(entry >> kRunShift & 0xF);
        reader.Drop(static_cast<int>(entry & kLengthMask) - size);
        return;
    }
    const int symbol = huffman_decode::TakeLongCode(table, reader);
    run = symbol >> 4;
    size = symbol & 0xF;
}

// count bits at the reader, up to 15 of them (value bits, a run's length); the reader holds them after a code.
template <class R>
inline unsigned Take(R& reader, int count) {
    const unsigned value = reader.Peek(count);
    reader.Drop(count);
    return value;
}

// One bit, refilled first where the buffer is empty.
template <class R>
inline unsigned TakeBit(R& reader) {
    if (reader.bits < 1)
        reader.FillAtOnce();
    return Take(reader, 1);
}

// Past count bits (the correction bits of a block's nonzero coefficients, up to 63).
template <class R>
inline void PassBits(R& reader, unsigned count) {
    while (count > 0) {
        reader.FillAtOnce();
        const unsigned part = count < 16 ? count : 16;
        reader.Drop(static_cast<int>(part));
        count -= part;
    }
}

// The end-of-band run a symbol of size 0 and this run begins: 2^run blocks and the run's bits more.
template <class R>
inline unsigned EndOfBandRun(R& reader, int run) {
    unsigned blocks = 1U << run;
    if (run)
        blocks += Take(reader, run);
    return blocks;
}

// A kept block's coefficient as it was before a decoding that may be given up.
struct Overwritten {
    int place;
    JCOEF was;
};

// Puts the count coefficients of overwritten back into block, the last written first.
inline void PutBack(JCOEF* block, const Overwritten* overwritten, int count) {
    while (count > 0) {
        --count;
        block[overwritten[count].place] = overwritten[count].was;
    }
}

// decode_mcu_AC_first for a kept block, or for one known by its nonzero bits (block null): the band's values. A
// kept block's coefficients it overwrote are put back where the block is given up (the reader reached a marker):
// the library decodes it again from the same place, but what the reader took for a marker may be data to the
// library (0xFF 0xFF 0x00 is one byte 0xFF to it), which would then write other places.
template <class R>
[[gnu::always_inline]] inline void FirstScanBlock(const Table& table,
                                                  const Band& band,
                                                  R& reader,
                                                  unsigned& eob_run,
                                                  JCOEF* block,
                                                  std::uint64_t& nonzero) {
    if (eob_run > 0) {
        --eob_run;
        return;
    }
    Overwritten overwritten[DCTSIZE2];
    int overwritten_count = 0;
    for (int k = band.start; k <= band.end; ++k) {
        int run;
        int size;
        NextSymbol(table, reader, run, size);
        if (size) {
            k += run;
            const int value = huffman_decode::Extended(Take(reader, size), size);
            // The library's left shift as unsigned, then the coefficient's width.
            const auto coefficient = static_cast<JCOEF>(static_cast<unsigned>(value) << band.shift);
            const int place = kNaturalOrder.at[k];
            if (block) {
                overwritten[overwritten_count++] = {place, block[place]};
                block[place] = coefficient;
            } else if (coefficient) {
                nonzero |= Bit(place);
            } else {
                nonzero &= ~Bit(place);
            }
        } else if (run == 15) {
            k += 15;
        } else {
            eob_run = EndOfBandRun(reader, run) - 1;
            break;
        }
    }
    if (reader.marker)
        PutBack(block, overwritten, overwritten_count);
}

// One correction bit for the nonzero coefficient at coefficient: its magnitude grows by the band's bit where the
// bit is set, unless it has that bit already (a block given up and decoded again gets it once).
template <class R>
inline void Correct(R& reader, JCOEF* coefficient, int p1) {
    if (TakeBit(reader) && (*coefficient & p1) == 0)
        *coefficient = static_cast<JCOEF>(*coefficient + (*coefficient >= 0 ? p1 : -p1));
}

// decode_mcu_AC_refine for a kept block. The coefficients it makes newly nonzero are put back where the block is
// given up (the reader reached a marker), so that the library's decoding of it again finds the block as it was:
// zero, or, where a damaged band ran past its end and put its new coefficient on the last one, what was there.
template <class R>
[[gnu::always_inline]] inline void RefineKeptBlock(const Table& table,
                                                   const Band& band,
                                                   R& reader,
                                                   unsigned& eob_run,
                                                   JCOEF* block,
                                                   unsigned& bad) {
    const int p1 = 1 << band.shift;
    Overwritten made[DCTSIZE2];
    int made_count = 0;
    int k = band.start;
    if (eob_run == 0) {
        for (; k <= band.end; ++k) {
            int run;
            int size;
            NextSymbol(table, reader, run, size);
            int value = 0;
            if (size) {
                if (size != 1)
                    ++bad;
                value = Take(reader, 1) ? p1 : -p1;
            } else if (run != 15) {
                eob_run = EndOfBandRun(reader, run);
                break;
            }
            // Past the nonzero coefficients, a correction bit each, and run zero ones, to the next zero one.
            do {
                JCOEF* const coefficient = block + kNaturalOrder.at[k];
                if (*coefficient != 0)
                    Correct(reader, coefficient, p1);
                else if (--run < 0)
                    break;
                ++k;
            } while (k <= band.end);
            if (value) {
                const int place = kNaturalOrder.at[k];
                made[made_count++] = {place, block[place]};
                block[place] = static_cast<JCOEF>(value);
            }
        }
    }
    if (eob_run > 0) {
        for (; k <= band.end; ++k) {
            JCOEF* const coefficient = block + kNaturalOrder.at[k];
            if (*coefficient != 0)
                Correct(reader, coefficient, p1);
        }
        --eob_run;
    }
    if (reader.marker)
        PutBack(block, made, made_count);
}

// decode_mcu_AC_refine for a block known by its nonzero bits: the correction bits are read past, and only where a
// new coefficient goes is kept.
template <class R>
[[gnu::always_inline]] inline void RefineOtherBlock(const Table& table,
                                                    const Band& band,
                                                    R& reader,
                                                    unsigned& eob_run,
                                                    std::uint64_t& nonzero,
                                                    unsigned& bad) {
    int k = band.start;
    if (eob_run == 0) {
        for (; k <= band.end; ++k) {
            int run;
            int size;
            NextSymbol(table, reader, run, size);
            if (size) {
                if (size != 1)
                    ++bad;
                reader.Drop(1);
            } else if (run != 15) {
                eob_run = EndOfBandRun(reader, run);
                break;
            }
            do {
                if (nonzero & Bit(kNaturalOrder.at[k]))
                    TakeBit(reader);
                else if (--run < 0)
                    break;
                ++k;
            } while (k <= band.end);
            if (size)
                nonzero |= Bit(kNaturalOrder.at[k]);
        }
    }
    if (eob_run > 0) {
        PassBits(reader, CountBits(nonzero & band.from[k]));
        --eob_run;
    }
}

}  // namespace

Band MakeBand(int start, int end, int shift, bool refining) {
    Band band{start, end, shift, refining, {}};
    band.from[DCTSIZE2] = 0;
    for (int k = DCTSIZE2 - 1; k >= 0; --k)
        band.from[k] = band.from[k + 1] | (k >= start && k <= end ? Bit(kNaturalOrder.at[k]) : 0);
    return band;
}

std::size_t BytesPerBlockAtMost() {
    // Up to 63 codes of up to 17 bits, each with up to 15 value bits (a refinement's codes read fewer, with at
    // most 63 correction bits), each byte perhaps stuffed; then the read-ahead of up to eight bytes, stuffed, and
    // the byte after a 0xFF.
    return 2 * (64 * 32 / 8) + 2 * 8 + 1;
}

JDIMENSION DecodeBlocks(const Table& table,
                        const Band& band,
                        Position& position,
                        const BlockRow& row,
                        JDIMENSION first,
                        JDIMENSION end) {
    const std::size_t margin = BytesPerBlockAtMost();
    ActiveReader reader = ActiveReader::At(position.bits);
    const JOCTET* const start = reader.next;
    unsigned eob_run = position.eob_run;
    unsigned bad = 0;
    JDIMENSION column = first;
    for (; column < end && position.bits.bytes_left - static_cast<std::size_t>(reader.next - start) >= margin;
         ++column) {
        const ActiveReader before = reader;
        const unsigned eob_before = eob_run;
        unsigned block_bad = 0;
        reader.bad = 0;
        const std::int32_t slot = row.kept ? row.column_slot[column] : -1;
        JCOEF* const block = slot >= 0 ? row.kept[slot] : nullptr;
        std::uint64_t nonzero = block ? 0 : row.nonzero[column];
        if (!band.refining)
            FirstScanBlock(table, band, reader, eob_run, block, nonzero);
        else if (block)
            RefineKeptBlock(table, band, reader, eob_run, block, block_bad);
        else
            RefineOtherBlock(table, band, reader, eob_run, nonzero, block_bad);
        if (reader.marker) {
            reader = before;
            eob_run = eob_before;
            break;
        }
        if (!block)
            row.nonzero[column] = nonzero;
        bad += reader.bad + block_bad;
    }
    position.bits.bytes_left -= static_cast<std::size_t>(reader.next - start);
    position.bits.next = reader.next;
    position.bits.buffer = reader.Bottom();
    position.bits.bits = reader.bits;
    position.bits.bad_codes += bad;
    position.eob_run = eob_run;
    return column;
}

std::size_t BytesPerDcMcuAtMost(int blocks) {
    // A code of up to 17 bits and up to 15 value bits a block, each byte perhaps stuffed; the read-ahead as above.
    return static_cast<std::size_t>(blocks) * 2 * (32 / 8) + 2 * 8 + 1;
}

bool DecodeDcMcu(const DcMcu& mcu, int shift, bool refining, Position& position) {
    if (position.bits.bytes_left < BytesPerDcMcuAtMost(mcu.blocks))
        return false;
    ActiveReader reader = ActiveReader::At(position.bits);
    int last_dc[MAX_COMPS_IN_SCAN];
    std::memcpy(last_dc, position.bits.last_dc, sizeof last_dc);
    JCOEF values[D_MAX_BLOCKS_IN_MCU];
    for (int b = 0; b < mcu.blocks; ++b) {
        if (refining) {
            // The next bit of the DC value.
            const JCOEF bit = static_cast<JCOEF>(1 << shift);
            values[b] = TakeBit(reader) ? static_cast<JCOEF>(*mcu.coefficient[b] | bit) : *mcu.coefficient[b];
            continue;
        }
        const int difference = huffman_decode::DcDifference(*mcu.table[b], reader);
        int& prediction = last_dc[mcu.component[b]];
        if ((prediction >= 0 && difference > INT_MAX - prediction) ||
            (prediction < 0 && difference < INT_MIN - prediction))
            return false;
        prediction += difference;
        values[b] = static_cast<JCOEF>(static_cast<unsigned>(prediction) << shift);
    }
    if (reader.marker)
        return false;
    for (int b = 0; b < mcu.blocks; ++b)
        *mcu.coefficient[b] = values[b];
    position.bits.bytes_left -= static_cast<std::size_t>(reader.next - position.bits.next);
    position.bits.next = reader.next;
    position.bits.buffer = reader.Bottom();
    position.bits.bits = reader.bits;
    position.bits.bad_codes += reader.bad;
    std::memcpy(position.bits.last_dc, last_dc, sizeof last_dc);
    return true;
}

}  // namespace progressive_decode
