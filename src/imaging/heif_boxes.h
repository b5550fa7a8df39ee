// MeasureHeifDecode: what decoding an HEIF file's primary image costs, read from the file's own boxes before any
// library sees it. No libheif here: the walk is bounded by the bytes alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace heif {

// Reads count bytes at offset into out; false when they cannot be had.
using ReadAt = std::function<bool(std::uint64_t offset, std::uint8_t* out, std::size_t count)>;

enum class Verdict {
    Within,           // nothing claimed above kLargestJpegPixels (or nothing to measure: the decoder reports it)
    TooManyPixels,    // width x height names the claim
    TileWithoutSize,  // a tile of a derived picture claims no size
    Damaged,          // a box runs past what holds it, references loop or nest too deep
    TooLarge,         // the item boxes are larger than kLargestMetaBox
};

struct Measure {
    Verdict verdict = Verdict::Within;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t pixels = 0;  // what the decoder would make of the primary image's tiles (saturating)
};

// The most the 'meta' box may hold; real photos keep a few kilobytes there.
constexpr std::uint64_t kLargestMetaBox = 16u << 20;

// Walks the top-level boxes of a file of file_size bytes to its first 'meta' (at most a few thousand boxes), reads
// that box whole and works out the pixels the decoder would make for the primary image: for a 'grid', 'iovl' or
// 'iden' the sum over every 'dimg' reference (repeats counted, derived tiles followed) of the tile's 'ispe' area,
// for a coded image its own 'ispe' area, plus the same for the auxiliary images (alpha, depth) of the primary. The
// primary's own 'ispe' and every tile's are held to the bound as well. A sum above the bound is named as the
// widest tile's width by the rows that many pixels fill. Every read stays within file_size and the boxes holding
// it; 64-bit box sizes are taken and a size of 0 runs to the end of what holds the box.
Measure MeasureHeifDecode(const ReadAt& read, std::uint64_t file_size);

// The same over a file held in memory.
Measure MeasureHeifDecode(const std::uint8_t* bytes, std::size_t size);

}  // namespace heif
