// Decoding, and reading past, Huffman-coded MCUs with a ten-bit lookup of code and value bits together (the
// reader is huffman_reader.h's). Codes are looked up by their first ten bits; a longer one, or bits that are no
// code, are decoded by the canonical tables as the library does it, a run of 17 bits that is no code counting as
// the symbol 0 (and counted, for the warning the library gives of it on its slow path).
#include "imaging/huffman_decode.h"

#include <cstring>

#include "imaging/huffman_reader.h"

namespace huffman_decode {
namespace {

// Past the AC coefficients of the block at the reader, as the library's loop counts them: a coefficient moves
// on by its zero run and one, the run of 16 zeros by 16, the end of the block (or a damaged code) ends it.
template <class R>
[[gnu::always_inline]] inline void PassAcCoefficients(const Table& table, R& reader) {
    for (int k = 1; k < DCTSIZE2; ++k) {
        reader.Fill();
        const unsigned entry = table.lookup[reader.Peek(kLookupBits)];
        if (entry & kLengthMask) {
            reader.Drop(static_cast<int>(entry & kLengthMask));
            if (entry & kEndOfBlock)
                return;
            k += static_cast<int>(entry >> kRunShift & 0xF);
            continue;
        }
        const int symbol = TakeLongCode(table, reader);
        const int size = symbol & 0xF;
        const int run = symbol >> 4;
        if (size == 0 && run != 15)
            return;
        reader.Drop(size);
        k += run;
    }
}

// The AC coefficients of the block at the reader into block, as the library's loop decodes them; true when it
// stored any.
template <class R>
[[gnu::always_inline]] inline bool DecodeAcCoefficients(const Table& table, R& reader, JCOEF* block) {
    bool stored = false;
    for (int k = 1; k < DCTSIZE2; ++k) {
        reader.Fill();
        const unsigned entry = table.lookup[reader.Peek(kLookupBits)];
        int size;
        int run;
        if (entry & kLengthMask) {
            if (entry & kEndOfBlock) {
                reader.Drop(static_cast<int>(entry & kLengthMask));
                return stored;
            }
            const int total = static_cast<int>(entry & kLengthMask);
            size = static_cast<int>(entry >> kSizeShift & 0xF);
            run = static_cast<int>(entry >> kRunShift & 0xF);
            const unsigned value = reader.Peek(total) & ((1U << size) - 1);
            reader.Drop(total);
            k += run;
            if (size) {
                block[kNaturalOrder.at[k]] = static_cast<JCOEF>(Extended(value, size));
                stored = true;
            }
            continue;
        }
        const int symbol = TakeLongCode(table, reader);
        size = symbol & 0xF;
        run = symbol >> 4;
        if (size == 0) {
            if (run != 15)
                return stored;
            k += 15;
            continue;
        }
        const unsigned value = reader.Peek(size);
        reader.Drop(size);
        k += run;
        block[kNaturalOrder.at[k]] = static_cast<JCOEF>(Extended(value, size));
        stored = true;
    }
    return stored;
}

}  // namespace

bool Build(const JHUFF_TBL& library_table, bool dc, Table& table) {
    int lengths[256];
    int count = 0;
    for (int length = 1; length <= kLongestCode; ++length) {
        const int codes = library_table.bits[length];
        if (count + codes > 256)
            return false;
        for (int i = 0; i < codes; ++i)
            lengths[count++] = length;
    }
    // The canonical codes, each length's following the last of the shorter ones; none may be all ones.
    std::uint32_t codes[256];
    std::uint32_t code = 0;
    int p = 0;
    for (int length = 1; length <= kLongestCode; ++length) {
        const int first = p;
        while (p < count && lengths[p] == length)
            codes[p++] = code++;
        if (code >= (1U << length))
            return false;
        if (p > first) {
            table.valoffset[length] = first - static_cast<std::int32_t>(codes[first]);
            table.maxcode[length] = static_cast<std::int32_t>(codes[p - 1]);
        } else {
            table.valoffset[length] = 0;
            table.maxcode[length] = -1;
        }
        code <<= 1;
    }
    table.valoffset[0] = table.maxcode[0] = 0;
    table.valoffset[17] = 0;
    table.maxcode[17] = 0xFFFFF;
    std::memcpy(table.values, library_table.huffval, sizeof table.values);

    std::memset(table.lookup, 0, sizeof table.lookup);
    for (p = 0; p < count && lengths[p] <= kLookupBits; ++p) {
        const int length = lengths[p];
        const unsigned symbol = library_table.huffval[p];
        const unsigned size = symbol & 0xF;
        if (dc && symbol > 15)
            return false;
        unsigned entry;
        if (dc) {
            entry = static_cast<unsigned>(length) | size << kSizeShift;
        } else {
            const unsigned run = symbol >> 4;
            entry = (static_cast<unsigned>(length) + size) | size << kSizeShift | run << kRunShift;
            if (size == 0 && run != 15)
                entry |= kEndOfBlock;
        }
        const unsigned first = codes[p] << (kLookupBits - length);
        for (unsigned filler = 0; filler < (1U << (kLookupBits - length)); ++filler)
            table.lookup[first + filler] = static_cast<std::uint16_t>(entry);
    }
    for (; dc && p < count; ++p) {
        if (library_table.huffval[p] > 15)
            return false;
    }
    return true;
}

std::size_t BytesPerMcuAtMost(const McuLayout& layout) {
    // A block: a DC code and value of up to 32 bits, 63 AC ones of up to 32, each byte perhaps stuffed; then the
    // read-ahead of up to eight bytes, stuffed, and the byte after a 0xFF.
    constexpr std::size_t kBlock = 2 * (64 * 32 / 8);
    return static_cast<std::size_t>(layout.blocks) * kBlock + 2 * 8 + 1;
}

std::size_t SkipMcus(const McuLayout& layout, Position& position, std::size_t count) {
    const std::size_t margin = BytesPerMcuAtMost(layout);
    std::size_t passed = 0;
    // The library keeps its unread bits at the bottom of its buffer.
    ActiveReader reader = ActiveReader::At(position);
    std::size_t bytes_left = position.bytes_left;
    int last_dc[MAX_COMPS_IN_SCAN];
    std::memcpy(last_dc, position.last_dc, sizeof last_dc);
    for (; passed < count && bytes_left >= margin; ++passed) {
        const JOCTET* const start = reader.next;
        reader.bad = 0;
        for (int b = 0; b < layout.blocks; ++b) {
            const int difference = DcDifference(*layout.dc[b], reader);
            const int component = layout.prediction[b];
            // The library adds as int and lets it wrap.
            if (component >= 0)
                last_dc[component] =
                    static_cast<int>(static_cast<unsigned>(last_dc[component]) + static_cast<unsigned>(difference));
            PassAcCoefficients(*layout.ac[b], reader);
        }
        if (reader.marker) {
            position.fill_bytes = position.fill_bytes || reader.fill_bytes;
            break;
        }
        if (reader.bad && bytes_left < position.warn_below)
            position.bad_codes += reader.bad;
        bytes_left -= static_cast<std::size_t>(reader.next - start);
        position.next = reader.next;
        position.bytes_left = bytes_left;
        position.buffer = reader.Bottom();
        position.bits = reader.bits;
        std::memcpy(position.last_dc, last_dc, sizeof last_dc);
    }
    return passed;
}

namespace {

// DecodeMcu's work: every block stored (all_stored, blocks zeroed by the caller) or those of stored alone, zeroed
// here.
template <bool all_stored>
[[gnu::always_inline]] inline bool DecodeMcuInto(const McuLayout& layout,
                                                 Position& position,
                                                 const JBLOCKROW* blocks,
                                                 unsigned stored,
                                                 unsigned& ac) {
    ac = 0;
    if (position.bytes_left < BytesPerMcuAtMost(layout))
        return false;
    ActiveReader reader = ActiveReader::At(position);
    int last_dc[MAX_COMPS_IN_SCAN];
    std::memcpy(last_dc, position.last_dc, sizeof last_dc);
    for (int b = 0; b < layout.blocks; ++b) {
        int dc = DcDifference(*layout.dc[b], reader);
        const int component = layout.prediction[b];
        if (component >= 0) {
            dc = static_cast<int>(static_cast<unsigned>(last_dc[component]) + static_cast<unsigned>(dc));
            last_dc[component] = dc;
        }
        if (component >= 0 && (all_stored || (stored >> b & 1U))) {
            JCOEF* const block = blocks[b][0];
            if (!all_stored)
                std::memset(block, 0, sizeof(JBLOCK));
            block[0] = static_cast<JCOEF>(dc);
            if (DecodeAcCoefficients(*layout.ac[b], reader, block))
                ac |= 1U << b;
        } else {
            PassAcCoefficients(*layout.ac[b], reader);
        }
    }
    if (reader.marker) {
        position.fill_bytes = position.fill_bytes || reader.fill_bytes;
        return false;
    }
    if (reader.bad && position.bytes_left < position.warn_below)
        position.bad_codes += reader.bad;
    position.bytes_left -= static_cast<std::size_t>(reader.next - position.next);
    position.next = reader.next;
    position.buffer = reader.Bottom();
    position.bits = reader.bits;
    std::memcpy(position.last_dc, last_dc, sizeof last_dc);
    return true;
}

}  // namespace

bool DecodeMcu(const McuLayout& layout, Position& position, const JBLOCKROW* blocks) {
    unsigned ac = 0;
    return DecodeMcuInto<true>(layout, position, blocks, 0, ac);
}

bool DecodeMcu(const McuLayout& layout, Position& position, const JBLOCKROW* blocks, unsigned stored, unsigned& ac) {
    return DecodeMcuInto<false>(layout, position, blocks, stored, ac);
}

}  // namespace huffman_decode
