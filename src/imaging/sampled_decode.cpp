// The streaming load's work inside the library cut to what the sampling reads: the unsampled blocks of a
// single-scan file decoded past without being stored or transformed, the inverse DCT of those of other files left
// out, and for 4:4:4, 4:2:2 and 4:2:0 files the upsampling and colour conversion done here for the sampled
// pixels.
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
// the library's decode_mcu takes the rest.
//
// Those structs are mirrored below, and used only on the library layouts they were written from (kKnownLayout,
// kKnownDecoderLayout); anywhere else the hooks are not taken and the decode does every block. sampled_decode_test
// fails when the library this build links is not one the hooks take, so a new layout cannot quietly cost the
// saving.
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/coefficient_memory.h"
#include "imaging/huffman_decode.h"

namespace sampled_decode {
namespace {

// libjpeg-turbo 2.x with the libjpeg 6b interface: the layout below is the one of its jpegint.h.
#if defined(LIBJPEG_TURBO_VERSION_NUMBER) && LIBJPEG_TURBO_VERSION_NUMBER >= 2000000 && \
    LIBJPEG_TURBO_VERSION_NUMBER < 3000000 && JPEG_LIB_VERSION == 62
constexpr bool kKnownLayout = true;
#else
constexpr bool kKnownLayout = false;
#endif
// libjpeg-turbo 2.1.x: the coefficient controller, master, entropy decoder and input controller below are the ones
// of its jpegint.h and jdcoefct.h (the master's last_good_iMCU_row came with 2.1).
#if defined(LIBJPEG_TURBO_VERSION_NUMBER) && LIBJPEG_TURBO_VERSION_NUMBER >= 2001000 && \
    LIBJPEG_TURBO_VERSION_NUMBER < 2002000 && JPEG_LIB_VERSION == 62
constexpr bool kKnownDecoderLayout = true;
#else
constexpr bool kKnownDecoderLayout = false;
#endif

using InverseDct = void (*)(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY, JDIMENSION);

// struct jpeg_inverse_dct as the library defines it.
struct InverseDctModule {
    void (*start_pass)(j_decompress_ptr);
    InverseDct inverse_dct[MAX_COMPONENTS];
};

// struct jpeg_d_coef_controller, and the first fields of the one-pass controller that holds it (jdcoefct.h):
// where the input side stands in the iMCU row being decoded.
struct CoefficientController {
    void (*start_input_pass)(j_decompress_ptr);
    int (*consume_data)(j_decompress_ptr);
    void (*start_output_pass)(j_decompress_ptr);
    int (*decompress_data)(j_decompress_ptr, JSAMPIMAGE);
    jvirt_barray_ptr* coef_arrays;
    JDIMENSION MCU_ctr;         // the MCUs done of the MCU row
    int MCU_vert_offset;        // the MCU rows done of the iMCU row
    int MCU_rows_per_iMCU_row;  // the MCU rows of this iMCU row
};

// struct jpeg_decomp_master.
struct DecompressMaster {
    void (*prepare_for_output_pass)(j_decompress_ptr);
    void (*finish_output_pass)(j_decompress_ptr);
    boolean is_dummy_pass;
    JDIMENSION first_iMCU_col;
    JDIMENSION last_iMCU_col;
    JDIMENSION first_MCU_col[MAX_COMPONENTS];
    JDIMENSION last_MCU_col[MAX_COMPONENTS];
    boolean jinit_upsampler_no_alloc;
    JDIMENSION last_good_iMCU_row;
};

// struct jpeg_entropy_decoder. decode_mcu stores the coefficients of the MCU's blocks into the (zeroed) blocks
// it is given, or only reads past them given none.
struct EntropyDecoder {
    void (*start_pass)(j_decompress_ptr);
    boolean (*decode_mcu)(j_decompress_ptr, JBLOCKROW*);
    boolean insufficient_data;
};

// The first fields of the sequential Huffman decoder (huff_entropy_decoder of jdhuff.c): the bit buffer and DC
// predictions at the start of the next MCU, and the MCUs left before the next restart marker.
#if defined(__x86_64__) && defined(__ILP32__)
using BitBuffer = unsigned long long;
#elif SIZE_MAX > 0xFFFFFFFFu
using BitBuffer = std::size_t;
#else
using BitBuffer = unsigned long;
#endif
struct BitReaderState {  // bitread_perm_state of jdhuff.h, padded as a struct of its own
    BitBuffer get_buffer;
    int bits_left;
};
struct HuffmanDecoder {
    EntropyDecoder pub;
    BitReaderState bitstate;
    int last_dc_val[MAX_COMPS_IN_SCAN];
    unsigned int restarts_to_go;
};

// struct jpeg_input_controller.
struct InputController {
    int (*consume_input)(j_decompress_ptr);
    void (*reset_input_controller)(j_decompress_ptr);
    void (*start_input_pass)(j_decompress_ptr);
    void (*finish_input_pass)(j_decompress_ptr);
    boolean has_multiple_scans;
    boolean eoi_reached;
};

constexpr JDIMENSION kNoRow = ~JDIMENSION{0};

struct ComponentState {
    InverseDct library;         // the library's own method for this component
    JSAMPARRAY block_row_zero;  // the output rows of block row 0 of the iMCU row being transformed
    JDIMENSION imcu_row;        // that iMCU row, kNoRow before the first
    JDIMENSION block_columns;   // the sizes of the two maps: the component's blocks across and down
    JDIMENSION block_rows;
    unsigned char* column_needed;  // block_columns flags
    unsigned char* row_needed;     // block_rows flags
};

// Block n of an MCU: of which component, and at which block row and column of the MCU.
struct BlockPlace {
    jpeg_component_info* component;
    int row;
    JDIMENSION column;
};

struct McuColumn {
    unsigned needed;
    unsigned present;  // the blocks inside the picture (an MCU of the last column may have fewer) of components used
    JDIMENSION next_needed;  // the first MCU column from this one on with a needed block, MCUs_per_row for none
};

struct State {
    ComponentState component[MAX_COMPONENTS];
    // The library upsamples and converts whole rows, skipped blocks too, so they get defined samples; raw data is
    // read only where the sampling looks.
    bool fill_skipped;
    // For DecompressSampledBlocks: the coefficient blocks of one MCU, where each lies, and for each MCU column
    // the blocks (bit n for block n of the MCU) in needed columns and those present at all.
    JBLOCKROW mcu_blocks[D_MAX_BLOCKS_IN_MCU];
    BlockPlace place[D_MAX_BLOCKS_IN_MCU];
    McuColumn* mcu_columns;
    bool flat_blocks;  // the library's inverse DCT is the accurate integer one, whose flat blocks FlatSample makes
    // The MCUs are decoded, or read past, by huffman_decode rather than the library; null where the
    // decoder is not one it can stand in for.
    huffman_decode::McuLayout* huffman_layout;
    // A file of several scans read by ReadAllScans: the coefficients it keeps; null where the library keeps them.
    struct KeptCoefficients* kept;
};

inline void Fill(JSAMPARRAY output, JDIMENSION output_column, int sample) {
    for (int row = 0; row < DCTSIZE; ++row)
        std::memset(output[row] + output_column, sample, DCTSIZE);
}

inline void FillGrey(JSAMPARRAY output, JDIMENSION output_column) {
    Fill(output, output_column, CENTERJSAMPLE);
}

// The sample of every pixel of a block whose coefficients other than the DC one are all zero, as the library's
// accurate integer inverse DCT makes it: the dequantized DC value times 4 after its first pass, rounded down by 5
// bits after its second, centred. -1 for any other block, and where that value would have to be clamped (the
// library's C and SIMD ways of clamping differ far out of range, so that is left to it).
// Four coefficients read as one word, all but the first (the DC one of a block's first four).
static_assert(sizeof(JCOEF) == 2, "four coefficients to a 64-bit word");
const std::uint64_t kAllButFirst = [] {
    const JCOEF first_four[4] = {0, -1, -1, -1};
    std::uint64_t word;
    std::memcpy(&word, first_four, sizeof word);
    return word;
}();

int FlatSample(const JCOEF* block, const JQUANT_TBL& quantization) {
    std::uint64_t any = 0;
    for (int k = 0; k < DCTSIZE2; k += 4) {
        std::uint64_t four;
        std::memcpy(&four, block + k, sizeof four);
        any |= k == 0 ? four & kAllButFirst : four;
    }
    if (any)
        return -1;
    const JCOEF dc = block[0];
    const long workspace = static_cast<long>(dc) * quantization.quantval[0] * 4;
    const long sample = (workspace + 16) >> 5;
    return sample < -CENTERJSAMPLE || sample >= CENTERJSAMPLE ? -1 : static_cast<int>(sample) + CENTERJSAMPLE;
}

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

// The one-pass coefficient controller's iMCU row reset (start_iMCU_row of jdcoefct.h): an interleaved scan has one
// MCU row per iMCU row, a single component's scan v_samp_factor block rows, fewer in the last iMCU row.
void StartImcuRow(j_decompress_ptr cinfo) {
    auto& coef = *reinterpret_cast<CoefficientController*>(cinfo->coef);
    if (cinfo->comps_in_scan > 1)
        coef.MCU_rows_per_iMCU_row = 1;
    else if (cinfo->input_iMCU_row < cinfo->total_iMCU_rows - 1)
        coef.MCU_rows_per_iMCU_row = cinfo->cur_comp_info[0]->v_samp_factor;
    else
        coef.MCU_rows_per_iMCU_row = cinfo->cur_comp_info[0]->last_row_height;
    coef.MCU_ctr = 0;
    coef.MCU_vert_offset = 0;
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
    FillGrey(output.rows, output.column);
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

// The coefficients of a file of several scans, kept whole only for the blocks the sampling needs. The library's
// own controller keeps every block of the picture until the last scan is read (55 MB for a 3840 x 2400 4:4:4
// photo), and writing and rereading that buffer is much of what such a load costs, faults of its fresh pages
// first. Here a block no sampled pixel needs is decoded into a scratch block, and all that is kept of it is what
// later scans and the library's block smoothing read: which of its coefficients are nonzero (a refinement scan
// reads a correction bit for each of those, and a new coefficient's place among the others) and its DC
// coefficient. The library's own Huffman decoders do the decoding, so they meet every bit as they would.
struct KeptComponent {
    JDIMENSION columns;  // the blocks across and down of the library's buffer (the picture's, to whole MCUs)
    JDIMENSION rows;
    std::int32_t* column_slot;  // of each block column, its place among the needed ones; -1 where not needed
    std::int32_t* row_slot;     // likewise of each block row
    JDIMENSION kept_columns;    // the needed block columns
    JBLOCKROW kept;             // the needed blocks, a row of kept_columns for each needed block row
    std::uint64_t* nonzero;     // of every other block (row by row, columns each): bit k for coefficient k nonzero
    JCOEF* dc;                  // and its DC coefficient
};

struct KeptCoefficients {
    KeptComponent component[MAX_COMPONENTS];
    JBLOCKROW scratch;                                  // D_MAX_BLOCKS_IN_MCU blocks, zero between MCUs
    JBLOCKROW mcu[D_MAX_BLOCKS_IN_MCU];                 // the blocks the entropy decoder is given
    int (*library_input)(j_decompress_ptr);             // the controller's own consume_data
    int (*plain_output)(j_decompress_ptr, JSAMPIMAGE);  // and its decompress_data when it does no smoothing
};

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
// (read at once, wide, it would wait for them).
class AlternateScratch {
  public:
    AlternateScratch(KeptComponent& component, ScanKind kind, JBLOCKROW scratch)
        : component_(component), kind_(kind), scratch_(scratch) {}
    AlternateScratch(const AlternateScratch&) = delete;
    AlternateScratch& operator=(const AlternateScratch&) = delete;
    ~AlternateScratch() {
        for (int turn = 0; turn < 2; ++turn)
            Keep(turn);
    }
    // Scratch block for the unneeded block at index, set up as that block stands.
    JBLOCKROW Take(std::size_t index) {
        turn_ ^= 1;
        Keep(turn_);
        pending_[turn_] = index;
        LoadUnneeded(component_, index, kind_, scratch_[turn_]);
        return scratch_ + turn_;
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

// ConsumeKept for a scan of one component, whose MCU is one block.
bool ConsumeKeptOfOneComponent(j_decompress_ptr cinfo, KeptCoefficients& kept) {
    auto& coef = *reinterpret_cast<CoefficientController*>(cinfo->coef);
    auto& master = *reinterpret_cast<DecompressMaster*>(cinfo->master);
    auto& entropy = *reinterpret_cast<EntropyDecoder*>(cinfo->entropy);
    const jpeg_component_info& info = *cinfo->cur_comp_info[0];
    KeptComponent& component = kept.component[info.component_index];
    AlternateScratch scratch(component, KindOfScan(cinfo), kept.scratch);
    const JDIMENSION imcu_row = cinfo->input_iMCU_row;
    const auto decode_mcu = entropy.decode_mcu;
    for (int yoffset = coef.MCU_vert_offset; yoffset < coef.MCU_rows_per_iMCU_row; ++yoffset) {
        const JDIMENSION row =
            imcu_row * static_cast<JDIMENSION>(info.v_samp_factor) + static_cast<JDIMENSION>(yoffset);
        const std::int32_t row_slot = component.row_slot[row];
        JBLOCKROW const kept_row =
            row_slot >= 0 ? component.kept + static_cast<std::size_t>(row_slot) * component.kept_columns : nullptr;
        const std::size_t first_index = static_cast<std::size_t>(row) * component.columns;
        for (JDIMENSION column = coef.MCU_ctr; column < cinfo->MCUs_per_row; ++column) {
            const std::int32_t column_slot = component.column_slot[column];
            JBLOCKROW block =
                kept_row && column_slot >= 0 ? kept_row + column_slot : scratch.Take(first_index + column);
            if (!entropy.insufficient_data)
                master.last_good_iMCU_row = imcu_row;
            if (!(*decode_mcu)(cinfo, &block)) {
                coef.MCU_vert_offset = yoffset;
                coef.MCU_ctr = column;
                return false;
            }
        }
        coef.MCU_ctr = 0;
    }
    return true;
}

// ConsumeKept for an interleaved scan.
bool ConsumeKeptInterleaved(j_decompress_ptr cinfo, KeptCoefficients& kept) {
    auto& coef = *reinterpret_cast<CoefficientController*>(cinfo->coef);
    auto& master = *reinterpret_cast<DecompressMaster*>(cinfo->master);
    auto& entropy = *reinterpret_cast<EntropyDecoder*>(cinfo->entropy);
    const ScanKind kind = KindOfScan(cinfo);
    const JDIMENSION imcu_row = cinfo->input_iMCU_row;
    for (int yoffset = coef.MCU_vert_offset; yoffset < coef.MCU_rows_per_iMCU_row; ++yoffset) {
        for (JDIMENSION mcu_column = coef.MCU_ctr; mcu_column < cinfo->MCUs_per_row; ++mcu_column) {
            // The MCU's blocks as the library lists them: component by component of the scan, each one's
            // MCU_height rows of MCU_width blocks; the unneeded ones (bit n for block n) in scratch block n.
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
                        const std::int32_t column_slot = component.column_slot[column];
                        if (row_slot >= 0 && column_slot >= 0) {
                            kept.mcu[n] = component.kept + static_cast<std::size_t>(row_slot) * component.kept_columns +
                                          static_cast<std::size_t>(column_slot);
                            continue;
                        }
                        index[n] = static_cast<std::size_t>(row) * component.columns + column;
                        owner[n] = &component;
                        unneeded |= 1U << n;
                        LoadUnneeded(component, index[n], kind, kept.scratch[n]);
                        kept.mcu[n] = kept.scratch + n;
                    }
                }
            }
            if (!entropy.insufficient_data)
                master.last_good_iMCU_row = imcu_row;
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
    return true;
}

// The multi-scan coefficient controller's consume_data (jdcoefct.c) for KeptCoefficients: one iMCU row of the
// scan, MCU by MCU with the same bookkeeping, each needed block decoded into its kept block and every other one
// into a scratch block.
int ConsumeKept(j_decompress_ptr cinfo) {
    KeptCoefficients& kept = *static_cast<State*>(cinfo->client_data)->kept;
    if (!(cinfo->comps_in_scan == 1 ? ConsumeKeptOfOneComponent(cinfo, kept) : ConsumeKeptInterleaved(cinfo, kept)))
        return JPEG_SUSPENDED;
    if (++cinfo->input_iMCU_row < cinfo->total_iMCU_rows) {
        StartImcuRow(cinfo);
        return JPEG_ROW_COMPLETED;
    }
    (*reinterpret_cast<InputController*>(cinfo->inputctl)->finish_input_pass)(cinfo);
    return JPEG_SCAN_COMPLETED;
}

// The multi-scan controller's decompress_data (jdcoefct.c) for KeptCoefficients: the kept blocks of the output
// iMCU row through the library's inverse DCT, the others filled grey where the library's rows need defined samples.
int DecompressKept(j_decompress_ptr cinfo, JSAMPIMAGE output_buf) {
    State& all = *static_cast<State*>(cinfo->client_data);
    const KeptCoefficients& kept = *all.kept;
    const auto& master = *reinterpret_cast<const DecompressMaster*>(cinfo->master);
    while (cinfo->input_scan_number < cinfo->output_scan_number ||
           (cinfo->input_scan_number == cinfo->output_scan_number && cinfo->input_iMCU_row <= cinfo->output_iMCU_row)) {
        if ((*reinterpret_cast<InputController*>(cinfo->inputctl)->consume_input)(cinfo) == JPEG_SUSPENDED)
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
                const std::int32_t column_slot = component.column_slot[column];
                if (row_slot < 0 || column_slot < 0) {
                    if (all.fill_skipped)
                        FillGrey(output, output_column);
                    continue;
                }
                JCOEF* const block = component.kept[static_cast<std::size_t>(row_slot) * component.kept_columns +
                                                    static_cast<std::size_t>(column_slot)];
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
    auto* const common = reinterpret_cast<j_common_ptr>(cinfo);
    const auto& coef = *reinterpret_cast<const CoefficientController*>(cinfo->coef);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const KeptComponent& component = kept.component[ci];
        for (JDIMENSION row = 0; row < component.rows; ++row) {
            // Written in order from the first row, each row of the pre-zeroed buffer comes zeroed.
            JBLOCKROW blocks = (*cinfo->mem->access_virt_barray)(common, coef.coef_arrays[ci], row, 1, TRUE)[0];
            const std::int32_t row_slot = component.row_slot[row];
            for (JDIMENSION column = 0; column < component.columns; ++column) {
                const std::int32_t column_slot = component.column_slot[column];
                if (row_slot >= 0 && column_slot >= 0)
                    std::memcpy(blocks[column],
                                component.kept[static_cast<std::size_t>(row_slot) * component.kept_columns +
                                               static_cast<std::size_t>(column_slot)],
                                sizeof(JBLOCK));
                else
                    blocks[column][0] = component.dc[static_cast<std::size_t>(row) * component.columns + column];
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
    auto* const common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* kept =
        static_cast<KeptCoefficients*>((*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(KeptCoefficients)));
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
    constexpr std::uint64_t kMostBesideOn32Bits = std::uint64_t{512} << 20;
    if (kept_bytes * 4 > library_bytes * 3 || (sizeof(void*) < 8 && library_bytes + kept_bytes > kMostBesideOn32Bits))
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
    // The first scan's input pass has begun, with the controller's consume_data as the input's: both become
    // ConsumeKept, and each later scan's input pass takes it from the controller again.
    auto* coef = reinterpret_cast<CoefficientController*>(cinfo->coef);
    auto* input = reinterpret_cast<InputController*>(cinfo->inputctl);
    if (coef && input && coef->coef_arrays && coef->consume_data && input->consume_input == coef->consume_data &&
        cinfo->input_iMCU_row == 0 && coef->MCU_ctr == 0 && coef->MCU_vert_offset == 0 &&
        cinfo->comps_in_scan <= MAX_COMPS_IN_SCAN && cinfo->blocks_in_MCU <= D_MAX_BLOCKS_IN_MCU) {
        State* state = NewState(cinfo, sampling);
        if (state)
            state->kept = NewKeptCoefficients(cinfo, *state);
        if (state && state->kept) {
            state->kept->library_input = coef->consume_data;
            state->kept->plain_output = coef->decompress_data;
            coef->consume_data = ConsumeKept;
            input->consume_input = ConsumeKept;
        }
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

namespace {

// Hands the blocks ReadAllScans kept back to the library, in its own buffer, for an output pass that reads them
// there.
void GiveBackKept(j_decompress_ptr cinfo, State& state) {
    auto& coef = *reinterpret_cast<CoefficientController*>(cinfo->coef);
    FillLibraryBuffer(cinfo, *state.kept);
    coef.consume_data = state.kept->library_input;
    state.kept = nullptr;
}

}  // namespace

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
    auto* coef = reinterpret_cast<CoefficientController*>(cinfo->coef);
    if (state->kept) {
        // The library picks its block smoothing as the output pass starts, for a file whose scans leave some
        // coefficients unknown; that reads the blocks around each one, so it gets its own buffer back.
        if (coef->decompress_data == state->kept->plain_output) {
            // The accurate integer inverse DCT is the one whose flat blocks FlatSample makes.
            state->flat_blocks = cinfo->dct_method == JDCT_ISLOW;
            for (int ci = 0; ci < cinfo->num_components; ++ci)
                state->flat_blocks = state->flat_blocks && cinfo->comp_info[ci].quant_table;
            coef->decompress_data = DecompressKept;
            return BlockSkipping::KeptBlocks;
        }
        GiveBackKept(cinfo, *state);
    }

    // A single-scan file is decoded an iMCU row at a time as rows are read, through the one-pass controller (no
    // coefficient buffer); that controller is replaced. Its place in the iMCU row must be the start of one, and the
    // scan must be the whole picture's.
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
