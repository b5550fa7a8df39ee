// The coefficients of a file of several scans kept whole only for the blocks the sampling needs: the hooks on
// libjpeg-turbo 2.1's multi-scan coefficient controller (docs/streaming-load.md).
//
// The library's own coefficient controller keeps every block of the picture until the last scan is read (55 MB
// for a 3840 x 2400 4:4:4 photo), and writing and rereading that buffer is much of what such a load costs,
// faults of its fresh pages first. Here its consume_data is replaced by one that does the same, MCU for MCU and
// with the same bookkeeping (jdcoefct.c), except that of a block no sampled pixel needs all that is kept is what
// later scans and the library's block smoothing read: which of its coefficients are nonzero (a refinement scan
// reads a correction bit for each of those, and a new coefficient's place among the others) and its DC
// coefficient. progressive_decode decodes the scans of a progressive Huffman-coded file straight into those; the
// MCUs it leaves to the library (and every MCU of another file) are decoded by the library's own decoder, an
// unneeded block into a scratch block of which that much is kept. Its decompress_data is replaced too, by one that
// transforms the kept blocks the sampling needs; where the library chooses its block smoothing instead (a file whose
// scans leave coefficients unknown), the kept blocks and the others' DC coefficients go back into its own buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/coefficient_memory.h"
#include "imaging/huffman_decode.h"
#include "imaging/progressive_decode.h"
#include "jpeg_internals/hook_state.h"
#include "jpeg_internals/large_pages.h"

#if TAVIREL_JPEG_INTERNALS_MIRRORED

namespace jpeg_internals {

struct KeptComponent {
    JDIMENSION columns;  // the blocks across and down of the library's buffer (the picture's, to whole MCUs)
    JDIMENSION rows;
    std::int32_t* column_slot;  // of each block column, its place among the needed ones; -1 where not needed
    std::int32_t* row_slot;     // likewise of each block row
    JDIMENSION kept_columns;    // the needed block columns
    JBLOCKROW kept;             // the needed blocks, a row of kept_columns for each needed block row
    std::uint64_t* nonzero;     // of every other block (at Index): bit k for coefficient k nonzero
    JCOEF* dc;                  // and its DC coefficient

    // The kept block at the two slots; null where either is -1.
    JBLOCKROW Kept(std::int32_t row_slot, std::int32_t column_slot) const {
        if (row_slot < 0 || column_slot < 0)
            return nullptr;
        return kept + static_cast<std::size_t>(row_slot) * kept_columns + static_cast<std::size_t>(column_slot);
    }
    // Where block (row, column) lies in nonzero and dc: row by row, columns each.
    std::size_t Index(JDIMENSION row, JDIMENSION column) const {
        return static_cast<std::size_t>(row) * columns + column;
    }
};

// The progressive scan being read, where progressive_decode decodes its blocks in place of the library.
struct OwnScan {
    int scan;     // the input_scan_number it was set up for, 0 before the first
    bool usable;  // progressive_decode takes this scan's blocks
    bool dc;      // a DC scan, else an AC one
    // An AC scan's table, or a DC first scan's of each of its components.
    huffman_decode::Table table[MAX_COMPS_IN_SCAN];
    progressive_decode::Band band;  // an AC scan's
};

struct KeptCoefficients {
    KeptComponent component[MAX_COMPONENTS];
    OwnScan own;
    JBLOCKROW scratch;                                  // D_MAX_BLOCKS_IN_MCU blocks, zero between MCUs
    JBLOCKROW mcu[D_MAX_BLOCKS_IN_MCU];                 // the blocks the entropy decoder is given
    int (*library_input)(j_decompress_ptr);             // the controller's own consume_data
    int (*plain_output)(j_decompress_ptr, JSAMPIMAGE);  // and its decompress_data when it does no smoothing
};

namespace {

// Bit k set for each nonzero coefficient k of block.
inline std::uint64_t NonzeroCoefficients(const JCOEF* block) {
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < DCTSIZE2; k += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + k + 8));
        // Saturated, a nonzero coefficient stays a nonzero byte.
        const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packs_epi16(low, high), zero)));
        bits |= static_cast<std::uint64_t>(~zeros & 0xFFFFu) << k;
    }
#else
    for (int k = 0; k < DCTSIZE2; ++k)
        bits |= static_cast<std::uint64_t>(block[k] != 0) << k;
#endif
    return bits;
}

// Zeroes a block with plain stores (a memset of this size may become a string instruction, slow to start).
inline void ZeroBlock(JCOEF* block) {
#if defined(__SSE2__)
    // Written out, as the compiler makes a loop of them a memset again.
    const __m128i zero = _mm_setzero_si128();
    auto* const at = reinterpret_cast<__m128i*>(block);
    _mm_storeu_si128(at, zero);
    _mm_storeu_si128(at + 1, zero);
    _mm_storeu_si128(at + 2, zero);
    _mm_storeu_si128(at + 3, zero);
    _mm_storeu_si128(at + 4, zero);
    _mm_storeu_si128(at + 5, zero);
    _mm_storeu_si128(at + 6, zero);
    _mm_storeu_si128(at + 7, zero);
#else
    std::memset(block, 0, sizeof(JBLOCK));
#endif
}

// What a scan reads of a block it is not given whole, and leaves in it.
struct ScanKind {
    bool dc;        // it decodes DC coefficients (all but the progressive AC scans)
    bool ac;        // it decodes AC coefficients
    bool refining;  // a progressive AC refinement, which reads which coefficients are nonzero already
};

inline ScanKind KindOfScan(j_decompress_ptr cinfo) {
    return {cinfo->Ss == 0, cinfo->Se > 0, cinfo->progressive_mode && cinfo->Ss > 0 && cinfo->Ah > 0};
}

// Sets scratch up as the unneeded block at index of component stands after the scans before.
inline void LoadUnneeded(const KeptComponent& component, std::size_t index, ScanKind kind, JCOEF* scratch) {
    if (kind.dc)
        scratch[0] = component.dc[index];
    if (kind.refining) {
        // A nonzero coefficient's value matters only to the block's own pixels, which nothing reads.
        for (std::uint64_t bits = component.nonzero[index] & ~std::uint64_t{1}; bits; bits &= bits - 1)
            scratch[__builtin_ctzll(bits)] = 1;
    }
}

// Keeps what the scan left in scratch of the unneeded block at index, and zeroes scratch again.
inline void KeepUnneeded(KeptComponent& component, std::size_t index, ScanKind kind, JCOEF* scratch) {
    if (kind.dc)
        component.dc[index] = scratch[0];
    if (kind.ac) {
        component.nonzero[index] |= NonzeroCoefficients(scratch) & ~std::uint64_t{1};
        ZeroBlock(scratch);
    } else {
        scratch[0] = 0;
    }
}

// The unneeded blocks of a scan of one component, decoded by turns into two scratch blocks: what a block left is
// kept only when its scratch block is next used, so that it is read long after the decoder's narrow stores to it
// (read at once, wide, it would wait for them). KeepAll keeps the last two. Nothing here needs a destructor, as
// library errors longjmp past it.
class AlternateScratch {
  public:
    AlternateScratch(KeptComponent& component, ScanKind kind, JBLOCKROW scratch)
        : component_(component), kind_(kind), scratch_(scratch) {}
    // Scratch block for the unneeded block at index, set up as that block stands.
    JBLOCKROW Take(std::size_t index) {
        turn_ ^= 1;
        Keep(turn_);
        pending_[turn_] = index;
        LoadUnneeded(component_, index, kind_, scratch_[turn_]);
        return scratch_ + turn_;
    }
    void KeepAll() {
        Keep(0);
        Keep(1);
    }

  private:
    static constexpr std::size_t kNone = ~std::size_t{0};
    void Keep(int turn) {
        if (pending_[turn] != kNone)
            KeepUnneeded(component_, pending_[turn], kind_, scratch_[turn]);
        pending_[turn] = kNone;
    }
    KeptComponent& component_;
    const ScanKind kind_;
    JBLOCKROW scratch_;
    std::size_t pending_[2] = {kNone, kNone};
    int turn_ = 0;
};

// The scan's OwnScan, set up as its first iMCU row is read: null where the library decodes its blocks
// (arithmetic coding, a table progressive_decode does not take).
const OwnScan* OwnScanOf(j_decompress_ptr cinfo, KeptCoefficients& kept) {
    OwnScan& own = kept.own;
    if (own.scan != cinfo->input_scan_number) {
        own.scan = cinfo->input_scan_number;
        own.usable = false;
        own.dc = cinfo->Ss == 0;
        if (cinfo->progressive_mode && !cinfo->arith_code && cinfo->comps_in_scan >= 1 &&
            cinfo->comps_in_scan <= MAX_COMPS_IN_SCAN && cinfo->blocks_in_MCU <= D_MAX_BLOCKS_IN_MCU) {
            if (own.dc) {
                // A refinement reads bits alone, no table.
                own.usable = true;
                for (int ci = 0; cinfo->Ah == 0 && ci < cinfo->comps_in_scan; ++ci) {
                    const JHUFF_TBL* const library_table = cinfo->dc_huff_tbl_ptrs[cinfo->cur_comp_info[ci]->dc_tbl_no];
                    own.usable =
                        own.usable && library_table && huffman_decode::Build(*library_table, true, own.table[ci]);
                }
            } else if (cinfo->comps_in_scan == 1 && cinfo->Ss <= cinfo->Se && cinfo->Se < DCTSIZE2) {
                const JHUFF_TBL* const library_table = cinfo->ac_huff_tbl_ptrs[cinfo->cur_comp_info[0]->ac_tbl_no];
                own.usable = library_table && huffman_decode::Build(*library_table, false, own.table[0]);
                own.band = progressive_decode::MakeBand(cinfo->Ss, cinfo->Se, cinfo->Al, cinfo->Ah != 0);
            }
        }
    }
    if (own.usable)
        StateOf(cinfo)->progressive_decode_used = true;
    return own.usable ? &own : nullptr;
}

// The reading position progressive_decode carries from block to block within one ConsumeKept: taken from the
// library's progressive decoder and data source before its first block, and handed back before the library's
// decode_mcu takes an MCU and before the call returns. Trivially destructible, as library errors longjmp past it.
class LiveProgressivePosition {
  public:
    explicit LiveProgressivePosition(j_decompress_ptr cinfo) : cinfo_(cinfo) {}
    progressive_decode::Position& Take() {
        if (!live_) {
            const ProgressiveHuffmanDecoder& entropy = *ProgressiveDecoderOf(cinfo_);
            const jpeg_source_mgr& source = *cinfo_->src;
            position_.bits = {source.next_input_byte,
                              source.bytes_in_buffer,
                              entropy.bitstate.get_buffer,
                              entropy.bitstate.bits_left,
                              {}};
            std::memcpy(position_.bits.last_dc, entropy.last_dc_val, sizeof position_.bits.last_dc);
            position_.eob_run = entropy.EOBRUN;
            live_ = true;
        }
        return position_;
    }
    void HandBack() {
        if (!live_)
            return;
        ProgressiveHuffmanDecoder& entropy = *ProgressiveDecoderOf(cinfo_);
        entropy.EOBRUN = position_.eob_run;
        std::memcpy(entropy.last_dc_val, position_.bits.last_dc, sizeof entropy.last_dc_val);
        HandBackBits(position_.bits, cinfo_, entropy.bitstate);
        live_ = false;
    }

  private:
    j_decompress_ptr cinfo_;
    progressive_decode::Position position_{};
    bool live_ = false;
};

// How many MCUs from here progressive_decode may take, at most limit: none where the library must take the next
// one (the data ran out or reached a marker, a restart marker is due), else up to the next restart marker.
JDIMENSION OwnMcusAhead(j_decompress_ptr cinfo, JDIMENSION limit) {
    const ProgressiveHuffmanDecoder& entropy = *ProgressiveDecoderOf(cinfo);
    if (entropy.pub.insufficient_data || cinfo->unread_marker != 0)
        return 0;
    if (cinfo->restart_interval != 0 && limit > entropy.restarts_to_go)
        return entropy.restarts_to_go;
    return limit;
}

// The MCUs progressive_decode took, counted against the restart interval.
void CountOwnMcus(j_decompress_ptr cinfo, JDIMENSION mcus) {
    if (cinfo->restart_interval != 0)
        ProgressiveDecoderOf(cinfo)->restarts_to_go -= mcus;
}

// For ConsumeKeptOfOneComponent: the blocks of row from column on that progressive_decode decodes, and the column
// of the first block it left to the library (column itself where the library must take the next block, as
// OwnMcusAhead says, or the source's buffer is nearly read). row_dc is the row's DC coefficients of the blocks not
// kept, for a DC scan.
JDIMENSION DecodeOwnBlocks(j_decompress_ptr cinfo,
                           const OwnScan& own,
                           const progressive_decode::BlockRow& row,
                           JCOEF* row_dc,
                           JDIMENSION column,
                           LiveProgressivePosition& live) {
    const JDIMENSION ahead = OwnMcusAhead(cinfo, cinfo->MCUs_per_row - column);
    if (ahead == 0)
        return column;
    MasterOf(cinfo)->last_good_iMCU_row = cinfo->input_iMCU_row;
    JDIMENSION reached = column;
    if (!own.dc) {
        reached = progressive_decode::DecodeBlocks(own.table[0], own.band, live.Take(), row, column, column + ahead);
    } else {
        progressive_decode::DcMcu mcu{1, {0}, {&own.table[0]}, {}};
        for (; reached < column + ahead; ++reached) {
            const std::int32_t slot = row.kept ? row.column_slot[reached] : -1;
            mcu.coefficient[0] = slot >= 0 ? &row.kept[slot][0] : &row_dc[reached];
            if (!progressive_decode::DecodeDcMcu(mcu, cinfo->Al, cinfo->Ah != 0, live.Take()))
                break;
        }
    }
    CountOwnMcus(cinfo, reached - column);
    return reached;
}

// ConsumeKept for a scan of one component, whose MCU is one block.
bool ConsumeKeptOfOneComponent(j_decompress_ptr cinfo, KeptCoefficients& kept) {
    auto& coef = *CoefficientsOf(cinfo);
    auto& master = *MasterOf(cinfo);
    auto& entropy = *EntropyOf(cinfo);
    const jpeg_component_info& info = *cinfo->cur_comp_info[0];
    KeptComponent& component = kept.component[info.component_index];
    AlternateScratch scratch(component, KindOfScan(cinfo), kept.scratch);
    const OwnScan* const own = OwnScanOf(cinfo, kept);
    LiveProgressivePosition live(cinfo);
    const JDIMENSION imcu_row = cinfo->input_iMCU_row;
    const auto decode_mcu = entropy.decode_mcu;
    for (int yoffset = coef.MCU_vert_offset; yoffset < coef.MCU_rows_per_iMCU_row; ++yoffset) {
        const JDIMENSION row =
            imcu_row * static_cast<JDIMENSION>(info.v_samp_factor) + static_cast<JDIMENSION>(yoffset);
        const std::int32_t row_slot = component.row_slot[row];
        JBLOCKROW const kept_row =
            row_slot >= 0 ? component.kept + static_cast<std::size_t>(row_slot) * component.kept_columns : nullptr;
        const std::size_t first_index = component.Index(row, 0);
        const progressive_decode::BlockRow own_row{kept_row, component.column_slot, component.nonzero + first_index};
        for (JDIMENSION column = coef.MCU_ctr; column < cinfo->MCUs_per_row; ++column) {
            if (own) {
                column = DecodeOwnBlocks(cinfo, *own, own_row, component.dc + first_index, column, live);
                if (column == cinfo->MCUs_per_row)
                    break;
                live.HandBack();
            }
            const std::int32_t column_slot = component.column_slot[column];
            JBLOCKROW block =
                kept_row && column_slot >= 0 ? kept_row + column_slot : scratch.Take(first_index + column);
            if (!entropy.insufficient_data)
                master.last_good_iMCU_row = imcu_row;
            if (!(*decode_mcu)(cinfo, &block)) {
                scratch.KeepAll();
                coef.MCU_vert_offset = yoffset;
                coef.MCU_ctr = column;
                return false;
            }
        }
        coef.MCU_ctr = 0;
    }
    live.HandBack();
    scratch.KeepAll();
    return true;
}

// ConsumeKept for an interleaved scan.
bool ConsumeKeptInterleaved(j_decompress_ptr cinfo, KeptCoefficients& kept) {
    auto& coef = *CoefficientsOf(cinfo);
    auto& master = *MasterOf(cinfo);
    auto& entropy = *EntropyOf(cinfo);
    const ScanKind kind = KindOfScan(cinfo);
    const JDIMENSION imcu_row = cinfo->input_iMCU_row;
    // In a progressive file an interleaved scan is a DC one: progressive_decode takes its MCUs where it can.
    const OwnScan* const own = OwnScanOf(cinfo, kept);
    LiveProgressivePosition live(cinfo);
    progressive_decode::DcMcu own_mcu{cinfo->blocks_in_MCU, {}, {}, {}};
    for (int ci = 0, n = 0; ci < cinfo->comps_in_scan; ++ci) {
        for (int b = 0; b < cinfo->cur_comp_info[ci]->MCU_blocks; ++b, ++n) {
            own_mcu.component[n] = ci;
            own_mcu.table[n] = own ? &own->table[ci] : nullptr;
        }
    }
    for (int yoffset = coef.MCU_vert_offset; yoffset < coef.MCU_rows_per_iMCU_row; ++yoffset) {
        for (JDIMENSION mcu_column = coef.MCU_ctr; mcu_column < cinfo->MCUs_per_row; ++mcu_column) {
            // The MCU's blocks as the library lists them: component by component of the scan, each one's
            // MCU_height rows of MCU_width blocks; where each one's DC coefficient is kept, and whether it is kept
            // whole (bit n for block n not).
            unsigned unneeded = 0;
            std::size_t index[D_MAX_BLOCKS_IN_MCU];
            KeptComponent* owner[D_MAX_BLOCKS_IN_MCU];
            int n = 0;
            for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
                const jpeg_component_info& info = *cinfo->cur_comp_info[ci];
                KeptComponent& component = kept.component[info.component_index];
                for (int y = 0; y < info.MCU_height; ++y) {
                    const JDIMENSION row =
                        imcu_row * static_cast<JDIMENSION>(info.v_samp_factor) + static_cast<JDIMENSION>(yoffset + y);
                    const std::int32_t row_slot = component.row_slot[row];
                    for (int x = 0; x < info.MCU_width; ++x, ++n) {
                        const JDIMENSION column =
                            mcu_column * static_cast<JDIMENSION>(info.MCU_width) + static_cast<JDIMENSION>(x);
                        if (JBLOCKROW block = component.Kept(row_slot, component.column_slot[column])) {
                            kept.mcu[n] = block;
                            own_mcu.coefficient[n] = &block[0][0];
                            continue;
                        }
                        index[n] = component.Index(row, column);
                        owner[n] = &component;
                        unneeded |= 1U << n;
                        own_mcu.coefficient[n] = &component.dc[index[n]];
                    }
                }
            }
            if (!entropy.insufficient_data)
                master.last_good_iMCU_row = imcu_row;
            if (own && OwnMcusAhead(cinfo, 1) == 1 &&
                progressive_decode::DecodeDcMcu(own_mcu, cinfo->Al, cinfo->Ah != 0, live.Take())) {
                CountOwnMcus(cinfo, 1);
                continue;
            }
            live.HandBack();
            for (unsigned left = unneeded; left; left &= left - 1) {
                const int b = __builtin_ctz(left);
                LoadUnneeded(*owner[b], index[b], kind, kept.scratch[b]);
                kept.mcu[b] = kept.scratch + b;
            }
            const bool decoded = (*entropy.decode_mcu)(cinfo, kept.mcu) != FALSE;
            for (int b = 0; unneeded; ++b, unneeded >>= 1) {
                if (unneeded & 1U)
                    KeepUnneeded(*owner[b], index[b], kind, kept.scratch[b]);
            }
            if (!decoded) {
                coef.MCU_vert_offset = yoffset;
                coef.MCU_ctr = mcu_column;
                return false;
            }
        }
        coef.MCU_ctr = 0;
    }
    live.HandBack();
    return true;
}

// The multi-scan coefficient controller's consume_data (jdcoefct.c) for KeptCoefficients: one iMCU row of the
// scan, MCU by MCU with the same bookkeeping, each needed block decoded into its kept block and every other one
// into a scratch block.
int ConsumeKept(j_decompress_ptr cinfo) {
    KeptCoefficients& kept = *StateOf(cinfo)->kept;
    if (!(cinfo->comps_in_scan == 1 ? ConsumeKeptOfOneComponent(cinfo, kept) : ConsumeKeptInterleaved(cinfo, kept)))
        return JPEG_SUSPENDED;
    if (++cinfo->input_iMCU_row < cinfo->total_iMCU_rows) {
        StartImcuRow(cinfo);
        return JPEG_ROW_COMPLETED;
    }
    (*InputOf(cinfo)->finish_input_pass)(cinfo);
    return JPEG_SCAN_COMPLETED;
}

// The multi-scan controller's decompress_data (jdcoefct.c) for KeptCoefficients: the kept blocks of the output
// iMCU row through the library's inverse DCT, the others filled grey where the library's rows need defined samples.
int DecompressKept(j_decompress_ptr cinfo, JSAMPIMAGE output_buf) {
    State& all = *StateOf(cinfo);
    const KeptCoefficients& kept = *all.kept;
    const auto& master = *MasterOf(cinfo);
    while (cinfo->input_scan_number < cinfo->output_scan_number ||
           (cinfo->input_scan_number == cinfo->output_scan_number && cinfo->input_iMCU_row <= cinfo->output_iMCU_row)) {
        if ((*InputOf(cinfo)->consume_input)(cinfo) == JPEG_SUSPENDED)
            return JPEG_SUSPENDED;
    }
    const JDIMENSION last_imcu_row = cinfo->total_iMCU_rows - 1;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        jpeg_component_info* const info = cinfo->comp_info + ci;
        if (!info->component_needed)
            continue;
        const KeptComponent& component = kept.component[ci];
        const int v = info->v_samp_factor;
        int block_rows = v;
        if (cinfo->output_iMCU_row == last_imcu_row) {
            block_rows = static_cast<int>(info->height_in_blocks % static_cast<JDIMENSION>(v));
            if (block_rows == 0)
                block_rows = v;
        }
        const InverseDct inverse_dct = all.component[ci].library;
        JSAMPARRAY output = output_buf[ci];
        for (int r = 0; r < block_rows; ++r, output += DCTSIZE) {
            const std::int32_t row_slot =
                component.row_slot[cinfo->output_iMCU_row * static_cast<JDIMENSION>(v) + static_cast<JDIMENSION>(r)];
            const JDIMENSION first = master.first_MCU_col[ci];
            for (JDIMENSION column = first; column <= master.last_MCU_col[ci]; ++column) {
                const JDIMENSION output_column = (column - first) * DCTSIZE;
                JBLOCKROW const kept_block = component.Kept(row_slot, component.column_slot[column]);
                if (!kept_block) {
                    if (all.fill_skipped)
                        FillGrey(output, output_column);
                    continue;
                }
                JCOEF* const block = kept_block[0];
                const int flat = all.flat_blocks ? FlatSample(block, *info->quant_table) : -1;
                if (flat >= 0)
                    Fill(output, output_column, flat);
                else
                    inverse_dct(cinfo, info, block, output, output_column);
            }
        }
    }
    if (++cinfo->output_iMCU_row < cinfo->total_iMCU_rows)
        return JPEG_ROW_COMPLETED;
    return JPEG_SCAN_COMPLETED;
}

// For the library's block smoothing, which reads the DC coefficients of the blocks around each one: its own buffer
// filled with the kept blocks and every other block's DC coefficient (its other coefficients only reach its own
// pixels, which are never transformed).
void FillLibraryBuffer(j_decompress_ptr cinfo, const KeptCoefficients& kept) {
    auto* const common = CommonOf(cinfo);
    const auto& coef = *CoefficientsOf(cinfo);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const KeptComponent& component = kept.component[ci];
        for (JDIMENSION row = 0; row < component.rows; ++row) {
            // Written in order from the first row, each row of the pre-zeroed buffer comes zeroed.
            JBLOCKROW blocks = (*cinfo->mem->access_virt_barray)(common, coef.coef_arrays[ci], row, 1, TRUE)[0];
            const std::int32_t row_slot = component.row_slot[row];
            for (JDIMENSION column = 0; column < component.columns; ++column) {
                if (const JBLOCKROW kept_block = component.Kept(row_slot, component.column_slot[column]))
                    std::memcpy(blocks[column], kept_block, sizeof(JBLOCK));
                else
                    blocks[column][0] = component.dc[component.Index(row, column)];
            }
        }
    }
}

// The slots of a component axis of blocks (the first flagged of the needed map's length, the rest not needed),
// and how many are needed.
JDIMENSION SlotAxis(std::int32_t* slot, JDIMENSION length, const unsigned char* needed, JDIMENSION flagged) {
    JDIMENSION count = 0;
    for (JDIMENSION i = 0; i < length; ++i)
        slot[i] = i < flagged && needed[i] ? static_cast<std::int32_t>(count++) : -1;
    return count;
}

// KeptCoefficients for the blocks state's maps need, allocated in the image pool and zeroed; null where keeping
// them saves too little of the library's buffer to be worth it (or would need too much address space beside it).
KeptCoefficients* NewKeptCoefficients(j_decompress_ptr cinfo, const State& state) {
    auto* const common = CommonOf(cinfo);
    auto* kept =
        static_cast<KeptCoefficients*>((*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(KeptCoefficients)));
    kept->own.scan = 0;
    std::uint64_t library_bytes = 0;
    std::uint64_t kept_bytes = 0;
    JDIMENSION kept_rows[MAX_COMPONENTS];
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info& info = cinfo->comp_info[ci];
        KeptComponent& component = kept->component[ci];
        const auto h = static_cast<JDIMENSION>(info.h_samp_factor);
        const auto v = static_cast<JDIMENSION>(info.v_samp_factor);
        component.columns = (info.width_in_blocks + h - 1) / h * h;
        component.rows = (info.height_in_blocks + v - 1) / v * v;
        component.column_slot = static_cast<std::int32_t*>(
            (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(std::int32_t) * component.columns));
        component.row_slot = static_cast<std::int32_t*>(
            (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(std::int32_t) * component.rows));
        const ComponentState& maps = state.component[ci];
        component.kept_columns =
            SlotAxis(component.column_slot, component.columns, maps.column_needed, maps.block_columns);
        kept_rows[ci] = SlotAxis(component.row_slot, component.rows, maps.row_needed, maps.block_rows);
        const std::uint64_t blocks = std::uint64_t{component.columns} * component.rows;
        library_bytes += blocks * sizeof(JBLOCK);
        kept_bytes += std::uint64_t{component.kept_columns} * kept_rows[ci] * sizeof(JBLOCK) +
                      blocks * (sizeof(std::uint64_t) + sizeof(JCOEF));
    }
    // Where the library decodes the blocks, every unneeded one costs a round trip through a scratch block in every
    // scan. With many blocks needed (a 4:2:0 photo's chroma blocks all are) that outweighs the smaller buffer's
    // saving once the library's pages are warm, as from the second photo of a process on: alone, only where the
    // buffer at least halves. One of many processes at once, where fresh pages and memory traffic cost more,
    // where it saves a quarter; and so on Windows, whose heap gives a block this large back to the system when it
    // is freed, so that every photo's buffer is fresh pages. Where progressive_decode decodes the AC scans (a
    // progressive Huffman-coded file), their unneeded blocks cost less than the library's own decoding of them:
    // wherever keeping saves anything.
#if defined(_WIN32)
    constexpr bool kFreshPagesEachTime = true;
#else
    constexpr bool kFreshPagesEachTime = false;
#endif
    std::uint64_t most_kept = library_bytes / 2;
    if (cinfo->progressive_mode && !cinfo->arith_code)
        most_kept = library_bytes;
    else if (kFreshPagesEachTime || coefficient_memory::IsOneOfMany())
        most_kept = library_bytes / 4 * 3;
    constexpr std::uint64_t kMostBesideOn32Bits = std::uint64_t{512} << 20;
    if (kept_bytes > most_kept || (sizeof(void*) < 8 && library_bytes + kept_bytes > kMostBesideOn32Bits))
        return nullptr;
    // One allocation for every piece, each on a 64-byte boundary, its fresh pages on large ones where allowed.
    const auto aligned = [](std::uint64_t bytes) { return (bytes + 63) / 64 * 64; };
    std::uint64_t total = aligned(std::uint64_t{D_MAX_BLOCKS_IN_MCU} * sizeof(JBLOCK)) + 64;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const KeptComponent& component = kept->component[ci];
        const std::uint64_t blocks = std::uint64_t{component.columns} * component.rows;
        total += aligned(std::uint64_t{component.kept_columns} * kept_rows[ci] * sizeof(JBLOCK)) +
                 aligned(blocks * sizeof(std::uint64_t)) + aligned(blocks * sizeof(JCOEF));
    }
    auto* memory =
        static_cast<unsigned char*>((*cinfo->mem->alloc_large)(common, JPOOL_IMAGE, static_cast<std::size_t>(total)));
    coefficient_memory::AdviseLargePages(memory, total);
    std::memset(memory, 0, static_cast<std::size_t>(total));
    unsigned char* next = memory + (64 - reinterpret_cast<std::uintptr_t>(memory) % 64) % 64;
    const auto take = [&](std::uint64_t bytes) {
        unsigned char* piece = next;
        next += aligned(bytes);
        return piece;
    };
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        KeptComponent& component = kept->component[ci];
        const std::uint64_t blocks = std::uint64_t{component.columns} * component.rows;
        component.kept =
            reinterpret_cast<JBLOCKROW>(take(std::uint64_t{component.kept_columns} * kept_rows[ci] * sizeof(JBLOCK)));
        component.nonzero = reinterpret_cast<std::uint64_t*>(take(blocks * sizeof(std::uint64_t)));
        component.dc = reinterpret_cast<JCOEF*>(take(blocks * sizeof(JCOEF)));
    }
    kept->scratch = reinterpret_cast<JBLOCKROW>(take(std::uint64_t{D_MAX_BLOCKS_IN_MCU} * sizeof(JBLOCK)));
    return kept;
}

}  // namespace

bool KeepNeededBlocks(j_decompress_ptr cinfo, State& state) {
    auto& coef = *CoefficientsOf(cinfo);
    auto& input = *InputOf(cinfo);
    state.kept = NewKeptCoefficients(cinfo, state);
    if (!state.kept)
        return false;
    // The first scan's input pass has begun, with the controller's consume_data as the input's: both become
    // ConsumeKept, and each later scan's input pass takes it from the controller again.
    state.kept->library_input = coef.consume_data;
    state.kept->plain_output = coef.decompress_data;
    coef.consume_data = ConsumeKept;
    input.consume_input = ConsumeKept;
    return true;
}

bool TransformKeptBlocks(j_decompress_ptr cinfo, State& state) {
    auto& coef = *CoefficientsOf(cinfo);
    // The library picks its block smoothing as the output pass starts.
    if (coef.decompress_data != state.kept->plain_output) {
        GiveBackKept(cinfo, state);
        return false;
    }
    // The accurate integer inverse DCT is the one whose flat blocks FlatSample makes.
    state.flat_blocks = cinfo->dct_method == JDCT_ISLOW;
    for (int ci = 0; ci < cinfo->num_components; ++ci)
        state.flat_blocks = state.flat_blocks && cinfo->comp_info[ci].quant_table;
    coef.decompress_data = DecompressKept;
    return true;
}

void GiveBackKept(j_decompress_ptr cinfo, State& state) {
    auto& coef = *CoefficientsOf(cinfo);
    FillLibraryBuffer(cinfo, *state.kept);
    coef.consume_data = state.kept->library_input;
    state.kept = nullptr;
}

}  // namespace jpeg_internals

#endif  // TAVIREL_JPEG_INTERNALS_MIRRORED
