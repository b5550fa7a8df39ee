// The upright copy of decoded rows: a batch of stored rows turned into upright columns tile by tile, in blocks of
// 4 x 4 pixels (with SSE2 where there is one), and a row reversed in place.
#include "imaging/upright_copy.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace upright_copy {
namespace {

constexpr std::size_t kBatchBytes = 2 * 1024 * 1024;

// Puts stored pixels from in (rows row_bytes apart) into the upright raster, where stored pixel (x, i) lies at
// out + x * column_step + i * row_step, row_step 4 or -4: a block of columns x rows pixels one at a time.
void PutPixels(const JSAMPLE* in,
               std::size_t row_bytes,
               JDIMENSION columns,
               JDIMENSION rows,
               std::uint8_t* out,
               std::ptrdiff_t column_step,
               std::ptrdiff_t row_step) {
    for (JDIMENSION x = 0; x < columns; ++x) {
        const JSAMPLE* from = in + 4 * static_cast<std::size_t>(x);
        std::uint8_t* to = out + static_cast<std::ptrdiff_t>(x) * column_step;
        for (JDIMENSION i = 0; i < rows; ++i, from += row_bytes, to += row_step)
            std::memcpy(to, from, 4);
    }
}

// The same for a block of 4 x 4 pixels, four stored rows turned into four upright runs of four pixels.
void PutFourByFour(const JSAMPLE* in,
                   std::size_t row_bytes,
                   std::uint8_t* out,
                   std::ptrdiff_t column_step,
                   std::ptrdiff_t row_step) {
#if defined(__SSE2__)
    __m128i row0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i row1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + row_bytes));
    __m128i row2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * row_bytes));
    __m128i row3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * row_bytes));
    // Where the stored rows run right to left across the upright raster, the four land in reverse order, starting
    // three pixels to the left.
    if (row_step < 0) {
        std::swap(row0, row3);
        std::swap(row1, row2);
        out -= 12;
    }
    const __m128i low01 = _mm_unpacklo_epi32(row0, row1);
    const __m128i low23 = _mm_unpacklo_epi32(row2, row3);
    const __m128i high01 = _mm_unpackhi_epi32(row0, row1);
    const __m128i high23 = _mm_unpackhi_epi32(row2, row3);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(low01, low23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + column_step), _mm_unpackhi_epi64(low01, low23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * column_step), _mm_unpacklo_epi64(high01, high23));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * column_step), _mm_unpackhi_epi64(high01, high23));
#else
    PutPixels(in, row_bytes, 4, 4, out, column_step, row_step);
#endif
}

}  // namespace

JDIMENSION BatchRows(JDIMENSION width) {
    const std::size_t rows = kBatchBytes / (4 * static_cast<std::size_t>(width ? width : 1));
    return static_cast<JDIMENSION>(rows < 8 ? 8 : rows > 64 ? 64 : rows);
}

void ReverseRow(std::uint8_t* row, JDIMENSION count) {
    std::uint8_t* left = row;
    std::uint8_t* right = row + 4 * static_cast<std::size_t>(count);
    while (right - left > 4) {
        right -= 4;
        std::uint8_t pixel[4];
        std::memcpy(pixel, left, 4);
        std::memcpy(left, right, 4);
        std::memcpy(right, pixel, 4);
        left += 4;
    }
}

// Puts a batch of count stored rows of width pixels the same way, tile by tile of kTile x kTile pixels, each in
// blocks of 4 x 4 and the pixels past the last whole block one at a time. A tile's sixteen stored lines and
// sixteen upright ones stay in the first-level cache while it is put, where a whole column of the batch at these
// strides would fall into a handful of the cache's sets and push itself out.
constexpr JDIMENSION kTile = 16;

void PutBatch(const JSAMPLE* in,
              std::size_t row_bytes,
              JDIMENSION width,
              JDIMENSION count,
              std::uint8_t* out,
              std::ptrdiff_t column_step,
              std::ptrdiff_t row_step) {
    for (JDIMENSION x0 = 0; x0 < width; x0 += kTile) {
        const JDIMENSION columns = width - x0 < kTile ? width - x0 : kTile;
        for (JDIMENSION i0 = 0; i0 < count; i0 += kTile) {
            const JDIMENSION rows = count - i0 < kTile ? count - i0 : kTile;
            const JSAMPLE* tile_in = in + i0 * row_bytes + 4 * static_cast<std::size_t>(x0);
            std::uint8_t* tile_out =
                out + static_cast<std::ptrdiff_t>(x0) * column_step + static_cast<std::ptrdiff_t>(i0) * row_step;
            const JDIMENSION whole_columns = columns / 4 * 4;
            const JDIMENSION whole_rows = rows / 4 * 4;
            for (JDIMENSION x = 0; x < whole_columns; x += 4) {
                for (JDIMENSION i = 0; i < whole_rows; i += 4)
                    PutFourByFour(tile_in + i * row_bytes + 4 * static_cast<std::size_t>(x), row_bytes,
                                  tile_out + static_cast<std::ptrdiff_t>(x) * column_step +
                                      static_cast<std::ptrdiff_t>(i) * row_step,
                                  column_step, row_step);
            }
            // The rows below the whole blocks, then the columns right of them.
            PutPixels(tile_in + whole_rows * row_bytes, row_bytes, whole_columns, rows - whole_rows,
                      tile_out + static_cast<std::ptrdiff_t>(whole_rows) * row_step, column_step, row_step);
            PutPixels(tile_in + 4 * static_cast<std::size_t>(whole_columns), row_bytes, columns - whole_columns, rows,
                      tile_out + static_cast<std::ptrdiff_t>(whole_columns) * column_step, column_step, row_step);
        }
    }
}

}  // namespace upright_copy
