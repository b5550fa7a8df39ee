// The bit reading shared by the Huffman decoders of sequential and progressive scans (huffman_decode.cpp,
// progressive_decode.cpp): the library's bit buffer taken into a reader that keeps its unread bits at the top of
// a word, the canonical decoding of codes the lookup does not hold, and the zigzag order. Only for those two.
//
// A Position holds the library's bit buffer (jdhuff.h): bytes shifted in at the bottom, the low `bits` bits
// unread, a stuffed zero after 0xFF dropped; while reading, the unread bits are kept at the top of a word instead.
// Where the library meets a marker it feeds zero bits and lets its slow path decide; here the reader notes it,
// and its caller gives the MCU up and leaves it to the library, which is what the library's own fast path does.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "imaging/huffman_decode.h"

namespace huffman_decode {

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
    // The "marker" was 0xFF 0xFF: fill bytes, which the library's slow path reads as one data byte 0xFF and its
    // fast path as a marker.
    bool fill_bytes = false;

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
                    fill_bytes = fill_bytes || next[1] == 0xFF;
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

    // Fill already takes four bytes at once.
    void FillAtOnce() {
        Fill();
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
    bool marker;              // as Reader's
    unsigned bad = 0;         // as Reader's
    bool fill_bytes = false;  // as Reader's

    // Bytes until there are kBitsAfterFill bits. At a marker, zero bits and no advance.
    void Fill() {
        while (bits < kBitsAfterFill) {
            unsigned byte = *next;
            if (byte != 0xFF) {
                ++next;
            } else if (next[1] == 0) {
                next += 2;
            } else {
                fill_bytes = fill_bytes || next[1] == 0xFF;
                marker = true;
                byte = 0;
            }
            buffer |= static_cast<std::uint32_t>(byte) << (24 - bits);
            bits += 8;
        }
    }

    // As Fill, but as many whole bytes as the buffer has room for at once where none of them is 0xFF: for readers
    // that take a bit or a few at a time (a progressive refinement's), where Fill would add a byte each time.
    void FillAtOnce() {
        if (bits >= kBitsAfterFill)
            return;
        const int room = (32 - bits) >> 3;
        std::uint32_t word;
        std::memcpy(&word, next, sizeof word);
#if !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
        word = __builtin_bswap32(word);
#endif
        const std::uint32_t taken = room == 4 ? ~0U : ~(~0U >> (8 * room));
        // A zero byte of the inverted word, among the bytes taken, is a 0xFF one.
        const std::uint32_t inverted = ~word | ~taken;
        if (((inverted - 0x01010101U) & ~inverted & 0x80808080U) == 0) {
            buffer |= (word & taken) >> bits;
            bits += 8 * room;
            next += room;
            return;
        }
        Fill();
    }

    unsigned Peek(int count) const {
        return buffer >> (32 - count);
    }

    void Drop(int count) {
        buffer <<= count;
        bits -= count;
    }

    // After a code the lookup does not hold (up to 17 bits), up to 15 value bits may follow.
    void FillForValue() {
        Fill();
    }
    std::uint64_t Top() const {
        return static_cast<std::uint64_t>(buffer) << 32;
    }

    static NarrowReader At(const Position& position) {
        // The library's bits above the unread ones are gone by the shift; it never holds more than 32 unread.
        const int bits = position.bits < 32 ? position.bits : 32;
        const auto low = static_cast<std::uint32_t>(position.buffer);
        return {position.next, bits <= 0 ? 0 : bits == 32 ? low : low << (32 - bits), bits < 0 ? 0 : bits, false};
    }
    std::uint64_t Bottom() const {
        return bits > 0 ? buffer >> (32 - bits) : 0;
    }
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
[[gnu::noinline]] inline LongCode LongCodeSymbol(const Table& table, std::uint64_t buffer) {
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
inline const NaturalOrder kNaturalOrder;

}  // namespace huffman_decode
