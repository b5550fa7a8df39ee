// Decoding, and reading past, Huffman-coded MCUs with a ten-bit lookup of code and value bits together.
//
// A Position holds the library's bit buffer (jdhuff.h): bytes shifted in at the bottom, the low `bits` bits
// unread, a stuffed zero after 0xFF dropped; while reading, the unread bits are kept at the top of a word instead.
// Where the library meets a marker it feeds zero bits and lets its slow path decide; here the MCU is given up
// and left to the library, which is what its own fast path does.
// Codes are looked up by their first ten bits; a longer one, or bits that are no code, are decoded by the
// canonical tables as the library does it, a run of 17 bits that is no code counting as the symbol 0 (and
// counted, for the warning the library gives of it on its slow path).
#include "imaging/huffman_decode.h"

#include <cstring>
#include <type_traits>

namespace huffman_decode {
namespace {

constexpr int kLongestCode = 16;

// Lookup entries. DC: the code's length and its value bits. AC: the code's and value bits' length together,
// the zero run, and the end of the block; a length of 0 sends the code to the canonical decoding.
constexpr unsigned kLengthMask = 0x1F;
constexpr int kSizeShift = 5;
constexpr int kRunShift = 9;
constexpr unsigned kEndOfBlock = 1U << 13;

// Refilled to at least this many bits before each code: a code (up to 17 bits, a damaged one) and its value
// bits (up to 15) are then in the buffer.
constexpr int kBitsBeforeCode = 32;

// The bit buffer while reading: its unread bits at the top, so that the next code's bits are one shift away.
struct Reader {
    const JOCTET* next;
    std::uint64_t buffer;  // bits unread bits from the top, zeros below
    int bits;
    bool marker;       // the data reached a marker: what was read since the MCU began does not count
    unsigned bad = 0;  // the runs of 17 bits that were no code, taken as the symbol 0

    // Four more bytes, unless there are kBitsBeforeCode bits already. At a marker, zero bits and no advance.
    void Fill() {
        if (bits >= kBitsBeforeCode)
            return;
        std::uint32_t word;
        std::memcpy(&word, next, sizeof word);
        std::uint32_t value = 0;  // the four bytes, the first at the top
        // No 0xFF among the four bytes: all of them are data.
        const std::uint32_t inverted = ~word;
        if (((inverted - 0x01010101U) & ~inverted & 0x80808080U) == 0) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            value = word;
#else
            value = __builtin_bswap32(word);
#endif
            next += 4;
        } else {
            for (int i = 0; i < 4; ++i) {
                unsigned byte = *next;
                if (byte == 0xFF && next[1] != 0) {
                    marker = true;
                    byte = 0;
                } else {
                    next += byte == 0xFF ? 2 : 1;
                }
                value = value << 8 | byte;
            }
        }
        buffer |= static_cast<std::uint64_t>(value) << (32 - bits);
        bits += 32;
    }

    unsigned Peek(int count) const {
        return static_cast<unsigned>(buffer >> (64 - count));
    }

    void Drop(int count) {
        buffer <<= count;
        bits -= count;
    }

    // After a code the lookup does not hold: its value bits are in the buffer already.
    void FillForValue() {}
    // The buffer with its unread bits at the top of 64.
    std::uint64_t Top() const {
        return buffer;
    }

    static Reader At(const Position& position) {
        return {position.next, position.bits > 0 ? position.buffer << (64 - position.bits) : 0, position.bits, false};
    }
    // The library's form of the buffer: the unread bits at the bottom.
    std::uint64_t Bottom() const {
        return bits > 0 ? buffer >> (64 - bits) : 0;
    }
};

// The bit buffer of 32-bit builds, one register wide, where the 64-bit one costs two and a shift of it several
// instructions: refilled a byte at a time to at least kBitsAfterFill bits, a code the lookup holds and its value
// bits together; after a longer code it is refilled again before the value bits. The library's own buffer is as
// wide, so a position handed back never holds more bits than it can take.
struct NarrowReader {
    static constexpr int kBitsAfterFill = 25;  // a code of up to kLookupBits bits and up to 15 value bits
    const JOCTET* next;
    std::uint32_t buffer;  // bits unread bits from the top, zeros below
    int bits;
    bool marker;       // as Reader's
    unsigned bad = 0;  // as Reader's

    // Bytes until there are kBitsAfterFill bits. At a marker, zero bits and no advance.
    void Fill() {
        while (bits < kBitsAfterFill) {
            unsigned byte = *next;
            if (byte != 0xFF) {
                ++next;
            } else if (next[1] == 0) {
                next += 2;
            } else {
                marker = true;
                byte = 0;
            }
            buffer |= static_cast<std::uint32_t>(byte) << (24 - bits);
            bits += 8;
        }
    }

    unsigned Peek(int count) const { return buffer >> (32 - count); }

    void Drop(int count) {
        buffer <<= count;
        bits -= count;
    }

    // After a code the lookup does not hold (up to 17 bits), up to 15 value bits may follow.
    void FillForValue() { Fill(); }
    std::uint64_t Top() const { return static_cast<std::uint64_t>(buffer) << 32; }

    static NarrowReader At(const Position& position) {
        // The library's bits above the unread ones are gone by the shift; it never holds more than 32 unread.
        const int bits = position.bits < 32 ? position.bits : 32;
        const auto low = static_cast<std::uint32_t>(position.buffer);
        return {position.next, bits <= 0 ? 0 : bits == 32 ? low : low << (32 - bits), bits < 0 ? 0 : bits, false};
    }
    std::uint64_t Bottom() const { return bits > 0 ? buffer >> (32 - bits) : 0; }
};

// The reader of this build: one as wide as a register holds the bits of a code and its value bits at once.
using ActiveReader = std::conditional_t<(sizeof(std::size_t) < 8), NarrowReader, Reader>;

// A coefficient's value bits extended to a signed number, as the library does it: below half the range the
// number is negative, value - (2^size - 1). Without a branch, as its outcome is a coin's toss.
inline int Extended(unsigned value, int size) {
    const int v = static_cast<int>(value);
    const int negative = ((v >> (size - 1)) & 1) - 1;  // all ones when the top value bit is clear
    return v + (negative & (1 - (1 << size)));
}

// A code the lookup does not hold, at the top of the reader's buffer: its symbol and its length, the shortest
// whose code is at most the largest code of that length, as the library's canonical decoding finds it. The
// buffer comes by value, so that the reader stays in registers in the loops that call this.
struct LongCode {
    int symbol;
    int length;
};
[[gnu::noinline]] LongCode LongCodeSymbol(const Table& table, std::uint64_t buffer) {
    int length = kLookupBits + 1;
    const auto peek = [buffer](int count) { return static_cast<std::int32_t>(buffer >> (64 - count)); };
    std::int32_t code = peek(length);
    while (length <= kLongestCode && code > table.maxcode[length]) {
        ++length;
        code = peek(length);
    }
    if (length > kLongestCode)
        return {0, length};
    return {table.values[(code + table.valoffset[length]) & 0xFF], length};
}

// The symbol of a code the lookup does not hold, its bits taken; the buffer then holds its value bits.
template <class R>
inline int TakeLongCode(const Table& table, R& reader) {
    const LongCode code = LongCodeSymbol(table, reader.Top());
    if (code.length > kLongestCode)
        ++reader.bad;
    reader.Drop(code.length);
    reader.FillForValue();
    return code.symbol;
}

// The DC difference of the block at the reader, its value bits extended to a signed number.
template <class R>
[[gnu::always_inline]] inline int DcDifference(const Table& table, R& reader) {
    reader.Fill();
    const unsigned entry = table.lookup[reader.Peek(kLookupBits)];
    int size;
    if (entry & kLengthMask) {
        reader.Drop(static_cast<int>(entry & kLengthMask));
        size = static_cast<int>(entry >> kSizeShift & 0xF);
    } else {
        size = TakeLongCode(table, reader);
    }
    if (size == 0)
        return 0;
    const unsigned value = reader.Peek(size);
    reader.Drop(size);
    return Extended(value, size);
}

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

// Where the k-th coefficient in zigzag order lies in a block in natural order; past the 64th (a damaged block
// runs over) the last, as in the library's table.
struct NaturalOrder {
    std::uint8_t at[DCTSIZE2 + 16];
    NaturalOrder() {
        int k = 0;
        for (int diagonal = 0; diagonal < 2 * DCTSIZE - 1; ++diagonal) {
            for (int i = 0; i <= diagonal; ++i) {
                // Odd diagonals run down to the left, even ones up to the right.
                const int row = diagonal % 2 ? i : diagonal - i;
                const int column = diagonal - row;
                if (row < DCTSIZE && column < DCTSIZE)
                    at[k++] = static_cast<std::uint8_t>(row * DCTSIZE + column);
            }
        }
        for (; k < DCTSIZE2 + 16; ++k)
            at[k] = DCTSIZE2 - 1;
    }
};
const NaturalOrder kNaturalOrder;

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
        if (reader.marker)
            break;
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
    if (reader.marker)
        return false;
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
