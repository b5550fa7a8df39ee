// The block hooks: the streaming load's work inside the library cut to what the sampling reads. The unsampled
// blocks of a single-scan file are decoded past without being stored or transformed, those of a file of several
// scans not kept (kept_coefficients.cpp) or at least not transformed.
//
// The library runs the inverse DCT through one function pointer per component, which it chooses when an output
// pass starts (struct jpeg_inverse_dct). Both coefficient controllers of libjpeg-turbo 2.1 call it block by block,
// an iMCU row at a time, with cinfo->output_iMCU_row naming the row, the output rows of block row k of a component
// at k * 8 rows past those of block row 0, and the output column in samples. That is all SampledInverseDct reads.
// Everything after the inverse DCT (upsampling, colour conversion, the row skipping) stays the library's own, so
// the pixels the sampling reads are its own to the bit.
//
// A single-scan file goes through the one-pass coefficient controller, which zeroes one MCU of blocks, has the
// entropy decoder store its coefficients there and calls the inverse DCT for every block, MCU by MCU. Its
// decompress_data is replaced by one that does the same, MCU for MCU and with the same bookkeeping (jdcoefct.c),
// except that an MCU without a needed block is decoded with no blocks to store into (as the library's own row
// skipping does) and only the needed blocks are transformed. Where huffman_decode can stand in for the library's
// Huffman decoder, it decodes the MCUs and reads past the others, faster, and gives the library's warning for a
// bad code where the library's own path would; the library's decode_mcu takes the rest. docs/streaming-load.md
// lists each library function replaced and the invariants these rest on.
#include "jpeg_internals/block_skipping.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <jerror.h>

#include "imaging/huffman_decode.h"
#include "jpeg_internals/hook_state.h"

namespace jpeg_internals {

bool HooksBuiltIn() {
    return kMirrored;
}

#if TAVIREL_JPEG_INTERNALS_MIRRORED

// Leaves the library's decoder and data source where position stands after huffman_decode read from them. Where
// the library's bit buffer is narrower than huffman_decode's (32 bits, on 32-bit systems), the whole bytes it
// cannot hold, the last ones read, go back to the data source: each was one byte there, or two where a stuffed
// zero followed a 0xFF (huffman_decode takes both at once and never a marker, so a 0 after a 0xFF it read is
// always the stuffed one).
void HandBackBits(huffman_decode::Position position, j_decompress_ptr cinfo, BitReaderState& bitstate) {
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
    bitstate.get_buffer = static_cast<BitBuffer>(position.buffer);
    bitstate.bits_left = position.bits;
    // The warning the library's slow path gives for each bad code (jpeg_huff_decode), so that the warnings, and
    // --strict, are those of the library's own decoding.
    for (unsigned i = 0; i < position.bad_codes; ++i)
        WARNMS(cinfo, JWRN_HUFF_BAD_CODE);
}

using sampled_decode::SampledAxis;
using sampled_decode::Sampling;
namespace {

void SampledInverseDct(j_decompress_ptr cinfo,
                       jpeg_component_info* compptr,
                       JCOEFPTR coefficients,
                       JSAMPARRAY output,
                       JDIMENSION output_column) {
    State& all = *StateOf(cinfo);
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
    jpeg_internals::FillGrey(output.rows, output.column);
}

// Whether cinfo's entropy decoder is the sequential Huffman one, before its first MCU, with its mirrored fields
// holding what its start_pass leaves.
bool IsFreshHuffmanDecoder(j_decompress_ptr cinfo) {
    if (cinfo->arith_code || cinfo->progressive_mode)
        return false;
    const auto& entropy = *HuffmanDecoderOf(cinfo);
    if (entropy.restarts_to_go != cinfo->restart_interval || entropy.bitstate.bits_left != 0 ||
        entropy.pub.insufficient_data)
        return false;
    for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
        if (entropy.last_dc_val[ci] != 0)
            return false;
    }
    return true;
}

// Leaves the sequential decoder where position stands after huffman_decode read from it (HandBackBits).
void HandBack(huffman_decode::Position position, j_decompress_ptr cinfo) {
    auto& entropy = *HuffmanDecoderOf(cinfo);
    std::memcpy(entropy.last_dc_val, position.last_dc, sizeof entropy.last_dc_val);
    HandBackBits(position, cinfo, entropy.bitstate);
}

// Where the reading stands in cinfo's decoder and data source, for huffman_decode.
huffman_decode::Position PositionOf(j_decompress_ptr cinfo) {
    const HuffmanDecoder& entropy = *HuffmanDecoderOf(cinfo);
    const jpeg_source_mgr& source = *cinfo->src;
    huffman_decode::Position position{
        source.next_input_byte, source.bytes_in_buffer, entropy.bitstate.get_buffer, entropy.bitstate.bits_left, {}};
    std::memcpy(position.last_dc, entropy.last_dc_val, sizeof position.last_dc);
    position.warn_below = huffman_decode::LibraryWarnsBelow(cinfo->restart_interval, cinfo->blocks_in_MCU);
    return position;
}

// The reading position huffman_decode carries from MCU to MCU within DecompressSampledBlocks: taken from the
// library's decoder and data source before its first MCU, and handed back before anything of the library reads
// them again (its decode_mcu, the return to it), so that in between no MCU pays for the hand-over.
// For a decoder that watches for fill bytes: looks at the next reach bytes of the source's buffer (those the
// library may read next) for 0xFF 0xFF, each byte of a buffer once.
void LookForFillBytes(j_decompress_ptr cinfo, State& all, std::size_t reach) {
    if (!all.watch_fill_bytes || all.fill_bytes)
        return;
    const jpeg_source_mgr& source = *cinfo->src;
    const JOCTET* const next = source.next_input_byte;
    // The buffer only ever moves forward until the source fills it again from its start.
    if (!all.looked_to || next < all.looked_from)
        all.looked_to = next;
    all.looked_from = next;
    const JOCTET* const end = next + (source.bytes_in_buffer < reach ? source.bytes_in_buffer : reach);
    const JOCTET* at = all.looked_to > next ? all.looked_to : next;
    for (; at + 1 < end; ++at) {
        if (at[0] == 0xFF && at[1] == 0xFF) {
            all.fill_bytes = true;
            return;
        }
    }
    if (at > all.looked_to)
        all.looked_to = at;
}

// How far past huffman_decode's reading the library's own reading may reach: its bit buffer's 64 bits.
constexpr std::size_t kLibraryReadAhead = 8 + 1;

class LivePosition {
  public:
    explicit LivePosition(j_decompress_ptr cinfo) : cinfo_(cinfo) {}
    huffman_decode::Position& Take() {
        if (!live_) {
            position_ = PositionOf(cinfo_);
            live_ = true;
        }
        return position_;
    }
    // Also notes fill bytes huffman_decode met, and looks for them where the library reads on.
    void HandBack() {
        if (live_) {
            jpeg_internals::HandBack(position_, cinfo_);
            State& all = *StateOf(cinfo_);
            all.fill_bytes = all.fill_bytes || position_.fill_bytes;
            LookForFillBytes(cinfo_, all, kLibraryReadAhead);
        }
        live_ = false;
    }

  private:
    j_decompress_ptr cinfo_;
    huffman_decode::Position position_{};
    bool live_ = false;
};

// For DecompressSampledBlocks: reads past up to count MCUs that need no block, through huffman_decode, and returns
// how many it passed, live standing after them. 0 where the library must take the next MCU: a restart marker is
// due, the data ran out or reached a marker, or the source's buffer is nearly read.
JDIMENSION PassUnneededMcus(j_decompress_ptr cinfo, const State& all, JDIMENSION count, LivePosition& live) {
    auto& entropy = *HuffmanDecoderOf(cinfo);
    if (entropy.pub.insufficient_data || cinfo->unread_marker != 0)
        return 0;
    if (cinfo->restart_interval != 0) {
        if (entropy.restarts_to_go == 0)
            return 0;
        if (count > entropy.restarts_to_go)
            count = entropy.restarts_to_go;
    }
    const auto passed = static_cast<JDIMENSION>(huffman_decode::SkipMcus(*all.huffman_layout, live.Take(), count));
    if (cinfo->restart_interval != 0)
        entropy.restarts_to_go -= passed;
    return passed;
}

// For DecompressSampledBlocks: decodes the next MCU through huffman_decode, the blocks of stored into
// all.mcu_blocks (zeroed first), live standing after it; ac as huffman_decode::DecodeMcu gives it. False, with
// all.mcu_blocks zeroed, where the library must take it (as PassUnneededMcus).
bool DecodeKeptMcu(j_decompress_ptr cinfo, const State& all, unsigned stored, unsigned& ac, LivePosition& live) {
    auto& entropy = *HuffmanDecoderOf(cinfo);
    if (all.huffman_layout && !entropy.pub.insufficient_data && cinfo->unread_marker == 0 &&
        !(cinfo->restart_interval != 0 && entropy.restarts_to_go == 0)) {
        if (huffman_decode::DecodeMcu(*all.huffman_layout, live.Take(), all.mcu_blocks, stored, ac)) {
            if (cinfo->restart_interval != 0)
                --entropy.restarts_to_go;
            return true;
        }
    }
    std::memset(all.mcu_blocks[0], 0, static_cast<std::size_t>(cinfo->blocks_in_MCU) * sizeof(JBLOCK));
    return false;
}

// huffman_decode's tables for each block of cinfo's MCU, from the library's Huffman tables; null where it cannot
// stand in for the library's decoder (not the sequential Huffman one, a table it does not take).
huffman_decode::McuLayout* PrepareHuffmanDecode(j_decompress_ptr cinfo) {
    if (!IsFreshHuffmanDecoder(cinfo) || cinfo->blocks_in_MCU > D_MAX_BLOCKS_IN_MCU ||
        cinfo->comps_in_scan > MAX_COMPS_IN_SCAN)
        return nullptr;
    auto* const common = CommonOf(cinfo);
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
    State& all = *StateOf(cinfo);
    auto& coef = *CoefficientsOf(cinfo);
    auto& master = *MasterOf(cinfo);
    auto& entropy = *EntropyOf(cinfo);
    const JDIMENSION last_mcu_column = cinfo->MCUs_per_row - 1;
    const JDIMENSION imcu_row = cinfo->input_iMCU_row;
    const bool last_imcu_row = imcu_row == cinfo->total_iMCU_rows - 1;
    const bool fill_skipped = all.fill_skipped;
    LivePosition live(cinfo);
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
                const JDIMENSION passed = PassUnneededMcus(cinfo, all, run, live);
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
            if (!entropy.insufficient_data)
                master.last_good_iMCU_row = imcu_row;
            // Which needed blocks have AC coefficients, where huffman_decode tells it; else each is looked at.
            unsigned ac = ~0U;
            bool ac_known = needed && DecodeKeptMcu(cinfo, all, needed, ac, live);
            if (!ac_known) {
                live.HandBack();
                // The library's fast path stores what it decodes before it may give up at fill bytes.
                if (needed && all.huffman_layout)
                    LookForFillBytes(cinfo, all, huffman_decode::BytesPerMcuAtMost(*all.huffman_layout));
                if (!(*entropy.decode_mcu)(cinfo, needed ? all.mcu_blocks : nullptr)) {
                    coef.MCU_vert_offset = yoffset;
                    coef.MCU_ctr = mcu_column;
                    return JPEG_SUSPENDED;
                }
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
                const int flat =
                    !all.flat_blocks ? -1
                    : ac_known ? (ac >> n & 1U ? -1 : FlatDcSample(all.mcu_blocks[n][0][0], *component->quant_table))
                               : FlatSample(all.mcu_blocks[n][0], *component->quant_table);
                if (flat >= 0)
                    Fill(output.rows, output.column, flat);
                else
                    all.component[component->component_index].library(cinfo, component, all.mcu_blocks[n][0],
                                                                      output.rows, output.column);
            }
        }
        coef.MCU_ctr = 0;
    }
    live.HandBack();
    ++cinfo->output_iMCU_row;
    if (++cinfo->input_iMCU_row < cinfo->total_iMCU_rows) {
        StartImcuRow(cinfo);
        return JPEG_ROW_COMPLETED;
    }
    (*InputOf(cinfo)->finish_input_pass)(cinfo);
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
// For DecompressSampledBlocks: the MCU's blocks, where each lies and which are needed in each MCU column. False
// when the MCU is not one that the one-pass controller's own buffer would hold.
bool MapMcuBlocks(j_decompress_ptr cinfo, State& state) {
    auto* const common = CommonOf(cinfo);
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

bool DecodesWithHuffmanDecode(j_decompress_ptr cinfo) {
    const auto* coef = CoefficientsOf(cinfo);
    if (!cinfo->client_data || !coef || coef->decompress_data != DecompressSampledBlocks)
        return false;
    const State& state = *StateOf(cinfo);
    return state.huffman_layout != nullptr;
}

void LeaveHuffmanDecodingToTheLibrary(j_decompress_ptr cinfo) {
    const auto* coef = CoefficientsOf(cinfo);
    if (cinfo->client_data && coef && coef->decompress_data == DecompressSampledBlocks) {
        StateOf(cinfo)->huffman_layout = nullptr;
        StateOf(cinfo)->watch_fill_bytes = false;
    }
}

bool MetFillBytes(j_decompress_ptr cinfo) {
    const auto* coef = CoefficientsOf(cinfo);
    return cinfo->client_data && coef && coef->decompress_data == DecompressSampledBlocks && StateOf(cinfo)->fill_bytes;
}

bool DecodedScansWithProgressiveDecode(j_decompress_ptr cinfo) {
    const State* const state = cinfo->client_data ? StateOf(cinfo) : nullptr;
    return state && state->progressive_decode_used;
}

namespace {

// The state of the hooks with the maps of the blocks the sampling needs, in cinfo's image pool and client_data;
// null (and nothing changed) where this library's layout is not one the hooks know, or the output is scaled.
State* NewState(j_decompress_ptr cinfo, const Sampling& sampling) {
    if (!cinfo->idct || cinfo->client_data || cinfo->num_components > MAX_COMPONENTS ||
        cinfo->output_width != cinfo->image_width || cinfo->output_height != cinfo->image_height ||
        cinfo->min_DCT_scaled_size != DCTSIZE)
        return nullptr;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        if (cinfo->comp_info[ci].DCT_scaled_size != DCTSIZE || cinfo->comp_info[ci].component_index != ci)
            return nullptr;
    }
    auto* const common = CommonOf(cinfo);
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
    if (!jpeg_has_multiple_scans(cinfo))
        return false;
    cinfo->buffered_image = TRUE;
    return true;
}

bool ReadAllScans(j_decompress_ptr cinfo, const Sampling& sampling) {
    // The first scan's input pass has begun, with the controller's consume_data as the input's.
    const auto* coef = CoefficientsOf(cinfo);
    const auto* input = InputOf(cinfo);
    if (coef && input && coef->coef_arrays && coef->consume_data && input->consume_input == coef->consume_data &&
        cinfo->input_iMCU_row == 0 && coef->MCU_ctr == 0 && coef->MCU_vert_offset == 0 &&
        cinfo->comps_in_scan <= MAX_COMPS_IN_SCAN && cinfo->blocks_in_MCU <= D_MAX_BLOCKS_IN_MCU) {
        if (State* state = NewState(cinfo, sampling))
            KeepNeededBlocks(cinfo, *state);
    }
    // As jpeg_start_decompress reads the scans of a file outside the buffered-image mode.
    for (;;) {
        if (cinfo->progress)
            (*cinfo->progress->progress_monitor)(CommonOf(cinfo));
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
    State* state = cinfo->client_data && cinfo->buffered_image ? StateOf(cinfo) : NewState(cinfo, sampling);
    if (!state)
        return BlockSkipping::None;
    auto* module = InverseDctOf(cinfo);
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
    auto* coef = CoefficientsOf(cinfo);
    const auto* master = MasterOf(cinfo);
    const auto* input = InputOf(cinfo);
    if (coef && master && input && cinfo->entropy && !input->has_multiple_scans && !cinfo->buffered_image &&
        !coef->coef_arrays && coef->decompress_data && cinfo->output_iMCU_row == 0 && cinfo->input_iMCU_row == 0 &&
        coef->MCU_ctr == 0 && coef->MCU_vert_offset == 0 && cinfo->comps_in_scan == cinfo->num_components &&
        cinfo->comps_in_scan <= MAX_COMPS_IN_SCAN && cinfo->blocks_in_MCU <= D_MAX_BLOCKS_IN_MCU &&
        master->first_iMCU_col == 0 && master->last_iMCU_col == cinfo->MCUs_per_row - 1 &&
        MapMcuBlocks(cinfo, *state)) {
        state->huffman_layout = PrepareHuffmanDecode(cinfo);
        state->watch_fill_bytes = state->huffman_layout && cinfo->restart_interval == 0;
        coef->decompress_data = DecompressSampledBlocks;
        return BlockSkipping::Decode;
    }
    for (int ci = 0; ci < cinfo->num_components; ++ci)
        module->inverse_dct[ci] = SampledInverseDct;
    return BlockSkipping::InverseDct;
}

#else  // the hooks are not built for this library: the library's own full decode runs

bool RequestBufferedScans(j_decompress_ptr) {
    return false;
}

bool ReadAllScans(j_decompress_ptr, const sampled_decode::Sampling&) {
    return false;
}

BlockSkipping SkipUnsampledBlocks(j_decompress_ptr, const sampled_decode::Sampling&) {
    return BlockSkipping::None;
}

bool DecodesWithHuffmanDecode(j_decompress_ptr) {
    return false;
}

void LeaveHuffmanDecodingToTheLibrary(j_decompress_ptr) {}

bool MetFillBytes(j_decompress_ptr) {
    return false;
}

bool DecodedScansWithProgressiveDecode(j_decompress_ptr) {
    return false;
}

#endif  // TAVIREL_JPEG_INTERNALS_MIRRORED

}  // namespace jpeg_internals
