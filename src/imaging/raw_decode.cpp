// The raw-data path of the streaming load: for a 4:2:0 file, which has a sampled row in nearly every iMCU row so
// that skipping rows saves little, and whose every row the library upsamples as it passes (its fancy upsampling
// needs the rows around), and for single-scan 4:4:4 and 4:2:2 files, whose rows the library would upsample and
// convert whole though few of their pixels are sampled. Their raw data is read instead, and the fancy upsampling (a
// 3:1 weighting of the nearer and the farther chroma sample, in each direction at 4:2:0, across at 4:2:2, the edges
// replicated) and the YCbCr conversion are done here for the sampled pixels alone, with the library's own integer
// arithmetic; the tests hold them to the library's output.
#include "imaging/raw_decode.h"

#include <cstddef>
#include <cstdint>

namespace sampled_decode {
namespace {

// The library's YCbCr -> RGB arithmetic: 16 fraction bits, constants rounded to the nearest, the red and blue
// terms rounded on their own, the green one as the sum of its two products, each result clamped to a sample.
constexpr int kScaleBits = 16;
constexpr long kOneHalf = 1L << (kScaleBits - 1);
constexpr long Fixed(double x) {
    return static_cast<long>(x * (1L << kScaleBits) + 0.5);
}

inline std::uint8_t Clamped(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > MAXJSAMPLE ? MAXJSAMPLE : v);
}

inline void StoreBgrx(int y, int cb, int cr, std::uint8_t* out) {
    const long blue_difference = cb - CENTERJSAMPLE;
    const long red_difference = cr - CENTERJSAMPLE;
    const auto red = static_cast<int>((Fixed(1.40200) * red_difference + kOneHalf) >> kScaleBits);
    const auto blue = static_cast<int>((Fixed(1.77200) * blue_difference + kOneHalf) >> kScaleBits);
    const auto green = static_cast<int>(
        ((-Fixed(0.34414)) * blue_difference + kOneHalf + (-Fixed(0.71414)) * red_difference) >> kScaleBits);
    out[0] = Clamped(y + blue);
    out[1] = Clamped(y + green);
    out[2] = Clamped(y + red);
    out[3] = 0xFF;
}

// One chroma sample of output column x from a component upsampled 2:1 both ways: near is the component row of
// the output row's half, far the one above it (even output rows) or below it (odd ones); their 3:1 column sums
// are weighted 3:1 again across, the nearer column 3. The first and last columns have a neighbour on one side
// only.
inline int Upsampled(const JSAMPLE* near, const JSAMPLE* far, JDIMENSION x, JDIMENSION width) {
    const JDIMENSION c = x / 2;
    const int here = 3 * near[c] + far[c];
    if (x % 2 == 0)
        return c == 0 ? (4 * here + 8) >> 4 : (3 * here + 3 * near[c - 1] + far[c - 1] + 8) >> 4;
    return c + 1 == width ? (4 * here + 7) >> 4 : (3 * here + 3 * near[c + 1] + far[c + 1] + 7) >> 4;
}

// One chroma sample of output column x from a component upsampled 2:1 across only: the 3:1 weighting of the
// nearer and the farther sample of the row, halves rounded up in the right-hand output column of each sample and
// down in the left-hand one. The first and last output columns are their samples as they stand.
inline int UpsampledAcross(const JSAMPLE* row, JDIMENSION x, JDIMENSION width) {
    const JDIMENSION c = x / 2;
    if (x % 2 == 0)
        return c == 0 ? row[0] : (3 * row[c] + row[c - 1] + 1) >> 2;
    return c + 1 == width ? row[c] : (3 * row[c] + row[c + 1] + 2) >> 2;
}

}  // namespace

bool RequestRawData(j_decompress_ptr cinfo) {
    if (cinfo->jpeg_color_space != JCS_YCbCr || cinfo->num_components != 3 || cinfo->out_color_space != JCS_EXT_BGRX ||
        !cinfo->do_fancy_upsampling || cinfo->scale_num != cinfo->scale_denom || cinfo->data_precision != 8)
        return false;
    const jpeg_component_info* component = cinfo->comp_info;
    const int h = component[0].h_samp_factor;
    const int v = component[0].v_samp_factor;
    // 4:2:0, or 4:4:4 (no upsampling at all) and 4:2:2 (across only) of a single scan. A file of several scans
    // reads as raw data every block of every iMCU row, where its rows without a sampled one are skipped for almost
    // nothing; that outweighs the whole rows' upsampling across and colour conversion at 4:4:4 and 4:2:2 (both
    // measured no faster as raw data), not at 4:2:0, whose every row passed the library upsamples too.
    const bool both_ways = h == 2 && v == 2;
    const bool across = h == 2 && v == 1;
    if (!both_ways && !across && (h != 1 || v != 1))
        return false;
    if (!both_ways && cinfo->progressive_mode)
        return false;
    for (int ci = 1; ci < 3; ++ci) {
        if (component[ci].h_samp_factor != 1 || component[ci].v_samp_factor != 1)
            return false;
        // Very narrow or short chroma takes other ways through the library's upsampling.
        if (h == 2 && component[ci].downsampled_width < 3)
            return false;
        if (both_ways && component[ci].downsampled_height < 3)
            return false;
    }
    cinfo->raw_data_out = TRUE;
    return true;
}

namespace {

// DecodeRaw of a file whose components all have one row per luma row (4:4:4, 4:2:2): one iMCU row of the three
// components at a time, every sampled row made from the rows at its place by store(luma, blue, red, out).
template <typename Store>
bool DecodeRawRows(j_decompress_ptr cinfo, const Sampling& sampling, Store store) {
    auto* const common = reinterpret_cast<j_common_ptr>(cinfo);
    constexpr JDIMENSION rows_per_imcu = DCTSIZE;
    JSAMPARRAY planes[3];
    for (int ci = 0; ci < 3; ++ci) {
        planes[ci] = (*cinfo->mem->alloc_sarray)(common, JPOOL_IMAGE, cinfo->comp_info[ci].width_in_blocks * DCTSIZE,
                                                 rows_per_imcu);
    }
    const SampledAxis& rows = sampling.rows;
    const std::int32_t lines = rows.Count();
    std::int32_t p = 0;  // the lines done, taken in stored order
    for (JDIMENSION imcu = 0; imcu < cinfo->total_iMCU_rows; ++imcu) {
        if (jpeg_read_raw_data(cinfo, planes, rows_per_imcu) != rows_per_imcu)
            return false;
        while (p < lines) {
            const std::int32_t line = rows.InStoredOrder(p);
            const auto y = static_cast<JDIMENSION>(rows(line));
            if (y / rows_per_imcu > imcu)
                break;
            const JDIMENSION r = y % rows_per_imcu;
            store(planes[0][r], planes[1][r], planes[2][r], sampling.Pixel(line, 0));
            // A picture fitted larger than the photo shows one row several times.
            for (++p; p < lines && static_cast<JDIMENSION>(rows(rows.InStoredOrder(p))) == y; ++p)
                sampling.CopyLine(line, rows.InStoredOrder(p));
        }
    }
    return p == lines;
}

// DecodeRaw of a 4:4:4 file: every sampled pixel converted from the samples at its place.
bool DecodeRawFull(j_decompress_ptr cinfo, const Sampling& sampling) {
    const SampledAxis& columns = sampling.columns;
    const std::int32_t elements = columns.Count();
    const std::ptrdiff_t step = sampling.element_step;
    return DecodeRawRows(cinfo, sampling,
                         [&](const JSAMPLE* luma, const JSAMPLE* blue, const JSAMPLE* red, std::uint8_t* out) {
                             for (std::int32_t e = 0; e < elements; ++e, out += step) {
                                 const auto x = static_cast<JDIMENSION>(columns(e));
                                 StoreBgrx(luma[x], blue[x], red[x], out);
                             }
                         });
}

// DecodeRaw of a 4:2:2 file: every sampled pixel converted from its luma sample and the chroma of its row
// upsampled across.
bool DecodeRawAcross(j_decompress_ptr cinfo, const Sampling& sampling) {
    const SampledAxis& columns = sampling.columns;
    const std::int32_t elements = columns.Count();
    const std::ptrdiff_t step = sampling.element_step;
    const JDIMENSION chroma_width = cinfo->comp_info[1].downsampled_width;
    return DecodeRawRows(
        cinfo, sampling, [&](const JSAMPLE* luma, const JSAMPLE* blue, const JSAMPLE* red, std::uint8_t* out) {
            for (std::int32_t e = 0; e < elements; ++e, out += step) {
                const auto x = static_cast<JDIMENSION>(columns(e));
                StoreBgrx(luma[x], UpsampledAcross(blue, x, chroma_width), UpsampledAcross(red, x, chroma_width), out);
            }
        });
}

}  // namespace

bool DecodeRaw(j_decompress_ptr cinfo, const Sampling& sampling) {
    if (cinfo->comp_info[0].h_samp_factor == 1)
        return DecodeRawFull(cinfo, sampling);
    if (cinfo->comp_info[0].v_samp_factor == 1)
        return DecodeRawAcross(cinfo, sampling);
    auto* const common = reinterpret_cast<j_common_ptr>(cinfo);
    constexpr JDIMENSION luma_rows = 2 * DCTSIZE;  // per iMCU row
    constexpr JDIMENSION chroma_rows = DCTSIZE;
    // Two iMCU rows of every component, the one just read and the one before it: the chroma rows above and below
    // a sampled row are never further away.
    JSAMPARRAY planes[3];
    for (int ci = 0; ci < 3; ++ci) {
        const jpeg_component_info& component = cinfo->comp_info[ci];
        planes[ci] = (*cinfo->mem->alloc_sarray)(common, JPOOL_IMAGE, component.width_in_blocks * DCTSIZE,
                                                 2 * static_cast<JDIMENSION>(component.v_samp_factor) * DCTSIZE);
    }
    const JDIMENSION chroma_width = cinfo->comp_info[1].downsampled_width;
    const JDIMENSION last_chroma_row = cinfo->comp_info[1].downsampled_height - 1;
    // A component row, by its number in the component, from the two iMCU rows held.
    const auto row_of = [&](int ci, JDIMENSION row, JDIMENSION per_imcu) {
        return planes[ci][(row / per_imcu) % 2 * per_imcu + row % per_imcu];
    };

    const SampledAxis& rows = sampling.rows;
    const SampledAxis& columns = sampling.columns;
    const std::int32_t lines = rows.Count();
    const std::int32_t elements = columns.Count();
    std::int32_t p = 0;  // the lines done, taken in stored order
    for (JDIMENSION imcu = 0; imcu < cinfo->total_iMCU_rows; ++imcu) {
        JSAMPARRAY slot[3];
        slot[0] = planes[0] + imcu % 2 * luma_rows;
        slot[1] = planes[1] + imcu % 2 * chroma_rows;
        slot[2] = planes[2] + imcu % 2 * chroma_rows;
        if (jpeg_read_raw_data(cinfo, slot, luma_rows) != luma_rows)
            return false;
        while (p < lines) {
            const std::int32_t line = rows.InStoredOrder(p);
            const auto y = static_cast<JDIMENSION>(rows(line));
            // Above the first chroma row stands the first, below the last the last.
            const JDIMENSION near = y / 2;
            const JDIMENSION far =
                y % 2 == 0 ? (near == 0 ? 0 : near - 1) : (near == last_chroma_row ? near : near + 1);
            const JDIMENSION lowest = near > far ? near : far;
            if (y / luma_rows > imcu || lowest / chroma_rows > imcu)
                break;
            const JSAMPLE* luma = row_of(0, y, luma_rows);
            const JSAMPLE* blue_near = row_of(1, near, chroma_rows);
            const JSAMPLE* red_near = row_of(2, near, chroma_rows);
            const JSAMPLE* blue_far = row_of(1, far, chroma_rows);
            const JSAMPLE* red_far = row_of(2, far, chroma_rows);
            std::uint8_t* out = sampling.Pixel(line, 0);
            for (std::int32_t e = 0; e < elements; ++e, out += sampling.element_step) {
                const auto x = static_cast<JDIMENSION>(columns(e));
                StoreBgrx(luma[x], Upsampled(blue_near, blue_far, x, chroma_width),
                          Upsampled(red_near, red_far, x, chroma_width), out);
            }
            // A picture fitted larger than the photo shows one row several times.
            for (++p; p < lines && static_cast<JDIMENSION>(rows(rows.InStoredOrder(p))) == y; ++p)
                sampling.CopyLine(line, rows.InStoredOrder(p));
        }
    }
    return p == lines;
}

}  // namespace sampled_decode
