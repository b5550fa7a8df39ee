// The streaming load's work inside the library cut to what the sampling reads: the unsampled blocks of a
// single-scan file decoded past without being stored or transformed, those of a file of several scans not kept
// (kept_coefficients.cpp) or at least not transformed, and for 4:4:4, 4:2:2 and 4:2:0 files the upsampling and
// colour conversion done here for the sampled pixels.
//
// The library runs the inverse DCT through one function pointer per component, which it chooses when an output
// pass starts (struct jpeg_inverse_dct of its internal header, jpegint.h, which not every installation carries).
// Both coefficient controllers of libjpeg-turbo 2 call it block by block, an iMCU row at a time, with
// cinfo->output_iMCU_row naming the row, the output rows of block row k of a component at k * 8 rows past those
// of block row 0, and the output column in samples. That is all this hook reads. Everything after the inverse
// DCT (upsampling, colour conversion, the row skipping) stays the library's own, so the pixels the sampling
// reads are its own to the bit.
//
// A single-scan file goes through the one-pass coefficient controller, which zeroes one MCU of blocks, has the
// entropy decoder store its coefficients there and calls the inverse DCT for every block, MCU by MCU. Its
// decompress_data is replaced by one that does the same, MCU for MCU and with the same bookkeeping (jdcoefct.c),
// except that an MCU without a needed block is decoded with no blocks to store into (as the library's own row
// skipping does) and only the needed blocks are transformed. Where huffman_decode can stand in for the library's
// Huffman decoder (whose first fields are mirrored too), it decodes the MCUs and reads past the others, faster;
// the library's decode_mcu takes the rest. The library structs these hooks reach are mirrored in
// sampled_decode_internal.h.
//
// A 4:2:0 file has a sampled row in nearly every iMCU row, so skipping rows saves little there, and the library
// upsamples every row it passes (its fancy upsampling needs the rows around); the rows of a single-scan 4:4:4 or
// 4:2:2 file are upsampled and converted whole though few of their pixels are sampled. Their raw data is read
// instead, and the fancy upsampling (a 3:1 weighting of the nearer and the farther chroma sample, in each
// direction at 4:2:0, across at 4:2:2, the edges replicated) and the YCbCr conversion are done here for the
// sampled pixels alone, with the library's own integer arithmetic; the tests hold them to the library's output.
#include "imaging/sampled_decode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/huffman_decode.h"
#include "imaging/sampled_decode_internal.h"

namespace sampled_decode {
using namespace internal;
namespace {

void SampledInverseDct(j_decompress_ptr cinfo,
                       jpeg_component_info* compptr,
                       JCOEFPTR coefficients,
                       JSAMPARRAY output,
                       JDIMENSION output_column) {
    State& all = *static_cast<State*>(cinfo->client_data);
    ComponentState& state = all.component[compptr->component_index];
    if (state.imcu_row != cinfo->output_iMCU_row) {
        state.imcu_row = cinfo->output_iMCU_row;
        state.block_row_zero = output;
    }
    const std::ptrdiff_t offset = output - state.block_row_zero;
    const JDIMENSION block_column = output_column / DCTSIZE;
    const JDIMENSION block_row =
        state.imcu_row * static_cast<JDIMENSION>(compptr->v_samp_factor) + static_cast<JDIMENSION>(offset / DCTSIZE);
    // Anything unexpected is transformed, which is never wrong.
    if (offset < 0 || offset % DCTSIZE != 0 || output_column % DCTSIZE != 0 || block_column >= state.block_columns ||
        block_row >= state.block_rows || (state.column_needed[block_column] && state.row_needed[block_row])) {
        state.library(cinfo, compptr, coefficients, output, output_column);
        return;
    }
    if (all.fill_skipped)
        FillGrey(output, output_column);
}

// Where block n of the MCU in mcu_column of MCU row yoffset of the iMCU row goes in the output buffer.
struct BlockOutputPlace {
    JSAMPARRAY rows;
    JDIMENSION column;
};
inline BlockOutputPlace BlockOutput(const BlockPlace& place,
                                    JSAMPIMAGE output_buf,
                                    int yoffset,
                                    JDIMENSION mcu_column) {
    const jpeg_component_info& component = *place.component;
    return {output_buf[component.component_index] + (yoffset + place.row) * DCTSIZE,
            (mcu_column * static_cast<JDIMENSION>(component.MCU_width) + place.column) * DCTSIZE};
}

inline void FillGrey(const BlockOutputPlace& output) {
    internal::FillGrey(output.rows, output.column);
}

// Whether cinfo's entropy decoder is the sequential Huffman one, before its first MCU, with its mirrored fields
// holding what its start_pass leaves.
bool IsFreshHuffmanDecoder(j_decompress_ptr cinfo) {
    if (!kKnownDecoderLayout || cinfo->arith_code || cinfo->progressive_mode)
        return false;
    const auto& entropy = *reinterpret_cast<const HuffmanDecoder*>(cinfo->entropy);
    if (entropy.restarts_to_go != cinfo->restart_interval || entropy.bitstate.bits_left != 0 ||
        entropy.pub.insufficient_data)
        return false;
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        if (entropy.last_dc_val[ci] != 0)
            return false;
    }
    return true;
}

// Leaves the library's decoder and data source where position stands after huffman_decode read from them. Where
// the library's bit buffer is narrower than huffman_decode's (32 bits, on 32-bit systems), the whole bytes it
// cannot hold, the last ones read, go back to the data source: each was one byte there, or two where a stuffed
// zero followed a 0xFF (huffman_decode takes both at once and never a marker, so a 0 after a 0xFF it read is
// always the stuffed one).
void HandBack(huffman_decode::Position position, j_decompress_ptr cinfo) {
    auto& entropy = *reinterpret_cast<HuffmanDecoder*>(cinfo->entropy);
    jpeg_source_mgr& source = *cinfo->src;
    constexpr int kLibraryBits = 8 * static_cast<int>(sizeof(BitBuffer));
    const JOCTET* const first_read = source.next_input_byte;
    while (position.bits > kLibraryBits) {
        const bool stuffed = position.next - first_read >= 2 && position.next[-1] == 0 && position.next[-2] == 0xFF;
        const std::size_t bytes = stuffed ? 2 : 1;
        position.next -= bytes;
        position.bytes_left += bytes;
        position.bits -= 8;
        position.buffer >>= 8;
    }
    source.next_input_byte = position.next;
    source.bytes_in_buffer = position.bytes_left;
    entropy.bitstate.get_buffer = static_cast<BitBuffer>(position.buffer);
    entropy.bitstate.bits_left = position.bits;
    std::memcpy(entropy.last_dc_val, position.last_dc, sizeof entropy.last_dc_val);
}

// For DecompressSampledBlocks: reads past up to count MCUs that need no block, through huffman_decode, and returns
// how many it passed, leaving the library's decoder (its bit buffer, DC predictions and restart count) and data
// source where the library's decode_mcu would have. 0 where the library must take the next MCU: a restart
// marker is due, the data ran out or reached a marker, or the source's buffer is nearly read.
JDIMENSION PassUnneededMcus(j_decompress_ptr cinfo, const State& all, JDIMENSION count) {
    auto& entropy = *reinterpret_cast<HuffmanDecoder*>(cinfo->entropy);
    if (entropy.pub.insufficient_data || cinfo->unread_marker != 0)
        return 0;
    if (cinfo->restart_interval != 0) {
        if (entropy.restarts_to_go == 0)
            return 0;
        if (count > entropy.restarts_to_go)
            count = entropy.restarts_to_go;
    }
    jpeg_source_mgr& source = *cinfo->src;
    huffman_decode::Position position{
        source.next_input_byte, source.bytes_in_buffer, entropy.bitstate.get_buffer, entropy.bitstate.bits_left, {}};
    std::memcpy(position.last_dc, entropy.last_dc_val, sizeof position.last_dc);
    const auto passed = static_cast<JDIMENSION>(huffman_decode::SkipMcus(*all.huffman_layout, position, count));
    if (passed == 0)
        return 0;
    HandBack(position, cinfo);
    if (cinfo->restart_interval != 0)
        entropy.restarts_to_go -= passed;
    return passed;
}

// For DecompressSampledBlocks: decodes the next MCU into all.mcu_blocks (zeroed) through huffman_decode, leaving the
// library's decoder and data source where its decode_mcu would have. False, nothing changed but perhaps some
// coefficients (zeroed again), where the library must take it (as PassUnneededMcus).
bool DecodeKeptMcu(j_decompress_ptr cinfo, const State& all) {
    auto& entropy = *reinterpret_cast<HuffmanDecoder*>(cinfo->entropy);
    if (!all.huffman_layout || entropy.pub.insufficient_data || cinfo->unread_marker != 0 ||
        (cinfo->restart_interval != 0 && entropy.restarts_to_go == 0))
        return false;
    jpeg_source_mgr& source = *cinfo->src;
    huffman_decode::Position position{
        source.next_input_byte, source.bytes_in_buffer, entropy.bitstate.get_buffer, entropy.bitstate.bits_left, {}};
    std::memcpy(position.last_dc, entropy.last_dc_val, sizeof position.last_dc);
    if (!huffman_decode::DecodeMcu(*all.huffman_layout, position, all.mcu_blocks)) {
        std::memset(all.mcu_blocks[0], 0, static_cast<std::size_t>(cinfo->blocks_in_MCU) * sizeof(JBLOCK));
        return false;
    }
    HandBack(position, cinfo);
    if (cinfo->restart_interval != 0)
        --entropy.restarts_to_go;
    return true;
}

// huffman_decode's tables for each block of cinfo's MCU, from the library's Huffman tables; null where it cannot
// stand in for the library's decoder (not the sequential Huffman one, a table it does not take).
huffman_decode::McuLayout* PrepareHuffmanDecode(j_decompress_ptr cinfo) {
    if (!IsFreshHuffmanDecoder(cinfo) || cinfo->blocks_in_MCU > D_MAX_BLOCKS_IN_MCU ||
        cinfo->comps_in_scan > MAX_COMPS_IN_SCAN)
        return nullptr;
    auto* const common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* layout = static_cast<huffman_decode::McuLayout*>(
        (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(huffman_decode::McuLayout)));
    layout->blocks = cinfo->blocks_in_MCU;
    // One table per Huffman table of the scan, each built once.
    huffman_decode::Table* built[2][NUM_HUFF_TBLS] = {};
    for (int n = 0; n < cinfo->blocks_in_MCU; ++n) {
        const int ci = cinfo->MCU_membership[n];
        if (ci < 0 || ci >= cinfo->comps_in_scan)
            return nullptr;
        const jpeg_component_info& component = *cinfo->cur_comp_info[ci];
        const int numbers[2] = {component.dc_tbl_no, component.ac_tbl_no};
        const huffman_decode::Table* tables[2];
        for (int kind = 0; kind < 2; ++kind) {
            const int number = numbers[kind];
            if (number < 0 || number >= NUM_HUFF_TBLS)
                return nullptr;
            const JHUFF_TBL* library = kind == 0 ? cinfo->dc_huff_tbl_ptrs[number] : cinfo->ac_huff_tbl_ptrs[number];
            if (!library)
                return nullptr;
            if (!built[kind][number]) {
                auto* table = static_cast<huffman_decode::Table*>(
                    (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(huffman_decode::Table)));
                if (!huffman_decode::Build(*library, kind == 0, *table))
                    return nullptr;
                built[kind][number] = table;
            }
            tables[kind] = built[kind][number];
        }
        layout->dc[n] = tables[0];
        layout->ac[n] = tables[1];
        // The library keeps the DC prediction only of components the output needs.
        layout->prediction[n] = component.component_needed ? ci : -1;
    }
    return layout;
}

// The one-pass coefficient controller's decompress_data (decompress_onepass of jdcoefct.c) for the sampling: every
// MCU is entropy-decoded, as where the next one starts depends on it, but only an MCU with a needed block has its
// coefficients stored, and only the needed blocks are transformed (the others filled grey when fill_skipped). The
// library's own inverse DCT makes the needed blocks, so their samples are the library's.
int DecompressSampledBlocks(j_decompress_ptr cinfo, JSAMPIMAGE output_buf) {
    State& all = *static_cast<State*>(cinfo->client_data);
    auto& coef = *reinterpret_cast<CoefficientController*>(cinfo->coef);
    auto& master = *reinterpret_cast<DecompressMaster*>(cinfo->master);
    auto& entropy = *reinterpret_cast<EntropyDecoder*>(cinfo->entropy);
    const JDIMENSION last_mcu_column = cinfo->MCUs_per_row - 1;
    const JDIMENSION imcu_row = cinfo->input_iMCU_row;
    const bool last_imcu_row = imcu_row == cinfo->total_iMCU_rows - 1;
    const bool fill_skipped = all.fill_skipped;
    for (int yoffset = coef.MCU_vert_offset; yoffset < coef.MCU_rows_per_iMCU_row; ++yoffset) {
        // The blocks of the MCUs of this MCU row in needed block rows, and in block rows inside the picture.
        unsigned rows_needed = 0;
        unsigned rows_present = 0;
        for (int n = 0; n < cinfo->blocks_in_MCU; ++n) {
            const BlockPlace& place = all.place[n];
            const ComponentState& state = all.component[place.component->component_index];
            const int row = yoffset + place.row;
            if (last_imcu_row && row >= place.component->last_row_height)
                continue;
            rows_present |= 1U << n;
            const JDIMENSION block_row =
                imcu_row * static_cast<JDIMENSION>(place.component->v_samp_factor) + static_cast<JDIMENSION>(row);
            if (block_row < state.block_rows && state.row_needed[block_row])
                rows_needed |= 1U << n;
        }
        for (JDIMENSION mcu_column = coef.MCU_ctr; mcu_column <= last_mcu_column; ++mcu_column) {
            const McuColumn& column = all.mcu_columns[mcu_column];
            const unsigned needed = rows_needed & column.needed;
            if (!needed && all.huffman_layout) {
                // The run of MCUs from here that need no block, read past at once where huffman_decode can: up to
                // the next column with a block in a needed column and row.
                JDIMENSION end = rows_needed ? mcu_column + 1 : last_mcu_column + 1;
                while (end <= last_mcu_column) {
                    end = all.mcu_columns[end].next_needed;
                    if (end > last_mcu_column || (rows_needed & all.mcu_columns[end].needed))
                        break;
                    ++end;
                }
                const JDIMENSION run = end - mcu_column;
                if (!entropy.insufficient_data)
                    master.last_good_iMCU_row = imcu_row;
                const JDIMENSION passed = PassUnneededMcus(cinfo, all, run);
                for (JDIMENSION c = mcu_column; fill_skipped && c < mcu_column + passed; ++c) {
                    for (unsigned n = 0, left = rows_present & all.mcu_columns[c].present; left; ++n, left >>= 1) {
                        if (left & 1U)
                            FillGrey(BlockOutput(all.place[n], output_buf, yoffset, c));
                    }
                }
                if (passed > 0) {
                    mcu_column += passed - 1;
                    continue;
                }
            }
            if (needed)
                std::memset(all.mcu_blocks[0], 0, static_cast<std::size_t>(cinfo->blocks_in_MCU) * sizeof(JBLOCK));
            if (!entropy.insufficient_data)
                master.last_good_iMCU_row = imcu_row;
            if (!(needed && DecodeKeptMcu(cinfo, all)) &&
                !(*entropy.decode_mcu)(cinfo, needed ? all.mcu_blocks : nullptr)) {
                coef.MCU_vert_offset = yoffset;
                coef.MCU_ctr = mcu_column;
                return JPEG_SUSPENDED;
            }
            const unsigned filled = fill_skipped ? rows_present & column.present & ~needed : 0;
            for (unsigned n = 0, left = needed | filled; left; ++n, left >>= 1) {
                if (!(left & 1U))
                    continue;
                const BlockOutputPlace output = BlockOutput(all.place[n], output_buf, yoffset, mcu_column);
                if (!(needed >> n & 1U)) {
                    FillGrey(output);
                    continue;
                }
                jpeg_component_info* const component = all.place[n].component;
                // Many blocks are flat, and those are the library's inverse DCT's without it.
                const int flat = all.flat_blocks ? FlatSample(all.mcu_blocks[n][0], *component->quant_table) : -1;
                if (flat >= 0)
                    Fill(output.rows, output.column, flat);
                else
                    all.component[component->component_index].library(cinfo, component, all.mcu_blocks[n][0],
                                                                      output.rows, output.column);
            }
        }
        coef.MCU_ctr = 0;
    }
    ++cinfo->output_iMCU_row;
    if (++cinfo->input_iMCU_row < cinfo->total_iMCU_rows) {
        StartImcuRow(cinfo);
        return JPEG_ROW_COMPLETED;
    }
    (*reinterpret_cast<InputController*>(cinfo->inputctl)->finish_input_pass)(cinfo);
    return JPEG_SCAN_COMPLETED;
}

// Flags, in a map of blocks (DCTSIZE samples each) of a component side of samples samples, every block holding
// the sample that each line of the axis shows, and its neighbours on both sides when the side is upsampled
// (factor below max_factor): the library's upsampling reads one sample beyond on each side.
void MarkNeeded(unsigned char* needed,
                JDIMENSION blocks,
                JDIMENSION samples,
                const SampledAxis& axis,
                int factor,
                int max_factor) {
    std::memset(needed, 0, blocks);
    const long long reach = factor == max_factor ? 0 : 1;
    for (int i = 0; i < axis.Count(); ++i) {
        const long long centre = static_cast<long long>(axis(i)) * factor / max_factor;
        for (long long s = centre - reach; s <= centre + reach; ++s) {
            if (s < 0 || s >= static_cast<long long>(samples))
                continue;
            const auto block = static_cast<JDIMENSION>(s / DCTSIZE);
            if (block < blocks)
                needed[block] = 1;
        }
    }
}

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

// For DecompressSampledBlocks: the MCU's blocks, where each lies and which are needed in each MCU column. False
// when the MCU is not one that the one-pass controller's own buffer would hold.
bool MapMcuBlocks(j_decompress_ptr cinfo, State& state) {
    auto* const common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* blocks = static_cast<JBLOCKROW>((*cinfo->mem->alloc_large)(
        common, JPOOL_IMAGE, static_cast<std::size_t>(D_MAX_BLOCKS_IN_MCU) * sizeof(JBLOCK)));
    for (int i = 0; i < D_MAX_BLOCKS_IN_MCU; ++i)
        state.mcu_blocks[i] = blocks + i;
    // The MCU's blocks as the entropy decoder stores them: component by component of the scan, each one's
    // MCU_height rows of MCU_width blocks.
    int n = 0;
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        jpeg_component_info* const component = cinfo->cur_comp_info[ci];
        for (int row = 0; row < component->MCU_height; ++row) {
            for (int column = 0; column < component->MCU_width; ++column, ++n) {
                if (n >= D_MAX_BLOCKS_IN_MCU)
                    return false;
                state.place[n] = BlockPlace{component, row, static_cast<JDIMENSION>(column)};
            }
        }
    }
    if (n != cinfo->blocks_in_MCU)
        return false;
    state.flat_blocks = cinfo->dct_method == JDCT_ISLOW;
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci)
        state.flat_blocks = state.flat_blocks && cinfo->cur_comp_info[ci]->quant_table;
    state.mcu_columns = static_cast<McuColumn*>(
        (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(McuColumn) * cinfo->MCUs_per_row));
    for (JDIMENSION mcu_column = 0; mcu_column < cinfo->MCUs_per_row; ++mcu_column) {
        McuColumn& column = state.mcu_columns[mcu_column];
        column = McuColumn{0, 0, 0};
        for (int b = 0; b < n; ++b) {
            const jpeg_component_info& component = *state.place[b].component;
            const int useful_width =
                mcu_column < cinfo->MCUs_per_row - 1 ? component.MCU_width : component.last_col_width;
            if (!component.component_needed || static_cast<int>(state.place[b].column) >= useful_width)
                continue;
            column.present |= 1U << b;
            const ComponentState& entry = state.component[component.component_index];
            const JDIMENSION block = mcu_column * static_cast<JDIMENSION>(component.MCU_width) + state.place[b].column;
            if (block < entry.block_columns && entry.column_needed[block])
                column.needed |= 1U << b;
        }
    }
    for (JDIMENSION mcu_column = cinfo->MCUs_per_row, next = cinfo->MCUs_per_row; mcu_column-- > 0;) {
        McuColumn& column = state.mcu_columns[mcu_column];
        if (column.needed)
            next = mcu_column;
        column.next_needed = next;
    }
    return true;
}

}  // namespace

void Sampling::CopyLine(std::int32_t from, std::int32_t to) const {
    const std::int32_t count = columns.Count();
    if (element_step == 4) {
        std::memcpy(Pixel(to, 0), Pixel(from, 0), 4 * static_cast<std::size_t>(count));
        return;
    }
    for (std::int32_t e = 0; e < count; ++e)
        std::memcpy(Pixel(to, e), Pixel(from, e), 4);
}

Sampling SampleUpright(CRasterImage& colour,
                       std::int32_t stored_width,
                       std::int32_t stored_height,
                       exif::Orientation orientation) {
    const bool swapped = exif::SwapsSides(orientation);
    const std::int32_t width = colour.GetWidth();
    const std::int32_t height = colour.GetHeight();
    const auto stride = static_cast<std::ptrdiff_t>(colour.GetStride());
    // Swapped, the stored rows are the upright columns and the stored columns the upright rows.
    return Sampling{SampledAxis(stored_height, swapped ? width : height, exif::ReversesRows(orientation)),
                    SampledAxis(stored_width, swapped ? height : width, exif::ReversesColumns(orientation)),
                    colour.GetBits(), swapped ? 4 : stride, swapped ? stride : 4};
}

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

bool DecodesWithHuffmanDecode(j_decompress_ptr cinfo) {
    const auto* coef = reinterpret_cast<const CoefficientController*>(cinfo->coef);
    if (!kKnownLayout || !cinfo->client_data || !coef || coef->decompress_data != DecompressSampledBlocks)
        return false;
    const State& state = *static_cast<const State*>(cinfo->client_data);
    return state.huffman_layout != nullptr;
}

namespace {

// The state of the hooks with the maps of the blocks the sampling needs, in cinfo's image pool and client_data;
// null (and nothing changed) where this library's layout is not one the hooks know, or the output is scaled.
State* NewState(j_decompress_ptr cinfo, const Sampling& sampling) {
    if (!kKnownLayout || !cinfo->idct || cinfo->client_data || cinfo->num_components > MAX_COMPONENTS ||
        cinfo->output_width != cinfo->image_width || cinfo->output_height != cinfo->image_height ||
        cinfo->min_DCT_scaled_size != DCTSIZE)
        return nullptr;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        if (cinfo->comp_info[ci].DCT_scaled_size != DCTSIZE || cinfo->comp_info[ci].component_index != ci)
            return nullptr;
    }
    auto* const common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* state = static_cast<State*>((*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(State)));
    std::memset(static_cast<void*>(state), 0, sizeof(State));
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info& component = cinfo->comp_info[ci];
        ComponentState& entry = state->component[ci];
        entry.imcu_row = kNoRow;
        entry.block_columns = component.width_in_blocks;
        entry.block_rows = component.height_in_blocks;
        entry.column_needed = static_cast<unsigned char*>(
            (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, entry.block_columns ? entry.block_columns : 1));
        entry.row_needed = static_cast<unsigned char*>(
            (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, entry.block_rows ? entry.block_rows : 1));
        MarkNeeded(entry.column_needed, entry.block_columns, component.downsampled_width, sampling.columns,
                   component.h_samp_factor, cinfo->max_h_samp_factor);
        MarkNeeded(entry.row_needed, entry.block_rows, component.downsampled_height, sampling.rows,
                   component.v_samp_factor, cinfo->max_v_samp_factor);
    }
    state->fill_skipped = !cinfo->raw_data_out;
    cinfo->client_data = state;
    return state;
}

}  // namespace

bool RequestBufferedScans(j_decompress_ptr cinfo) {
    if (!kKnownDecoderLayout || !jpeg_has_multiple_scans(cinfo))
        return false;
    cinfo->buffered_image = TRUE;
    return true;
}

bool ReadAllScans(j_decompress_ptr cinfo, const Sampling& sampling) {
    // The first scan's input pass has begun, with the controller's consume_data as the input's.
    const auto* coef = reinterpret_cast<const CoefficientController*>(cinfo->coef);
    const auto* input = reinterpret_cast<const InputController*>(cinfo->inputctl);
    if (coef && input && coef->coef_arrays && coef->consume_data && input->consume_input == coef->consume_data &&
        cinfo->input_iMCU_row == 0 && coef->MCU_ctr == 0 && coef->MCU_vert_offset == 0 &&
        cinfo->comps_in_scan <= MAX_COMPS_IN_SCAN && cinfo->blocks_in_MCU <= D_MAX_BLOCKS_IN_MCU) {
        if (State* state = NewState(cinfo, sampling))
            KeepNeededBlocks(cinfo, *state);
    }
    // As jpeg_start_decompress reads the scans of a file outside the buffered-image mode.
    for (;;) {
        if (cinfo->progress)
            (*cinfo->progress->progress_monitor)(reinterpret_cast<j_common_ptr>(cinfo));
        const int read = jpeg_consume_input(cinfo);
        if (read == JPEG_SUSPENDED)
            return false;
        if (read == JPEG_REACHED_EOI)
            break;
    }
    return jpeg_start_output(cinfo, cinfo->input_scan_number) != FALSE;
}

BlockSkipping SkipUnsampledBlocks(j_decompress_ptr cinfo, const Sampling& sampling) {
    // ReadAllScans may have made the state already.
    State* state = cinfo->client_data && cinfo->buffered_image ? static_cast<State*>(cinfo->client_data)
                                                               : NewState(cinfo, sampling);
    if (!state)
        return BlockSkipping::None;
    auto* module = reinterpret_cast<InverseDctModule*>(cinfo->idct);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        if (!module->inverse_dct[ci]) {
            // Nothing to hook: the library does every block, from its own buffer.
            if (state->kept)
                GiveBackKept(cinfo, *state);
            return BlockSkipping::None;
        }
        state->component[ci].library = module->inverse_dct[ci];
    }
    if (state->kept && TransformKeptBlocks(cinfo, *state))
        return BlockSkipping::KeptBlocks;

    // A single-scan file is decoded an iMCU row at a time as rows are read, through the one-pass controller (no
    // coefficient buffer); that controller is replaced. Its place in the iMCU row must be the start of one, and the
    // scan must be the whole picture's.
    auto* coef = reinterpret_cast<CoefficientController*>(cinfo->coef);
    const auto* master = reinterpret_cast<const DecompressMaster*>(cinfo->master);
    const auto* input = reinterpret_cast<const InputController*>(cinfo->inputctl);
    if (kKnownDecoderLayout && coef && master && input && cinfo->entropy && !input->has_multiple_scans &&
        !cinfo->buffered_image && !coef->coef_arrays && coef->decompress_data && cinfo->output_iMCU_row == 0 &&
        cinfo->input_iMCU_row == 0 && coef->MCU_ctr == 0 && coef->MCU_vert_offset == 0 &&
        cinfo->comps_in_scan == cinfo->num_components && cinfo->comps_in_scan <= MAX_COMPS_IN_SCAN &&
        cinfo->blocks_in_MCU <= D_MAX_BLOCKS_IN_MCU && master->first_iMCU_col == 0 &&
        master->last_iMCU_col == cinfo->MCUs_per_row - 1 && MapMcuBlocks(cinfo, *state)) {
        state->huffman_layout = PrepareHuffmanDecode(cinfo);
        coef->decompress_data = DecompressSampledBlocks;
        return BlockSkipping::Decode;
    }
    for (int ci = 0; ci < cinfo->num_components; ++ci)
        module->inverse_dct[ci] = SampledInverseDct;
    return BlockSkipping::InverseDct;
}

}  // namespace sampled_decode
