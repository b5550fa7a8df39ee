// The inverse DCT of the unsampled blocks left out.
//
// The library runs the inverse DCT through one function pointer per component, which it chooses when an output
// pass starts (struct jpeg_inverse_dct of its internal header, jpegint.h, which not every installation carries).
// Both coefficient controllers of libjpeg-turbo 2 call it block by block, an iMCU row at a time, with
// cinfo->output_iMCU_row naming the row, the output rows of block row k of a component at k * 8 rows past those
// of block row 0, and the output column in samples. That is all this hook reads. Everything after the inverse
// DCT (upsampling, colour conversion, the row skipping) stays the library's own, so the pixels the sampling
// reads are its own to the bit.
#include "imaging/sampled_decode.h"

#include <cstddef>
#include <cstring>

namespace sampled_decode {
namespace {

// libjpeg-turbo 2.x with the libjpeg 6b interface: the layout below is the one of its jpegint.h.
#if defined(LIBJPEG_TURBO_VERSION_NUMBER) && LIBJPEG_TURBO_VERSION_NUMBER >= 2000000 && \
    LIBJPEG_TURBO_VERSION_NUMBER < 3000000 && JPEG_LIB_VERSION == 62
constexpr bool kKnownLayout = true;
#else
constexpr bool kKnownLayout = false;
#endif

using InverseDct = void (*)(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY, JDIMENSION);

// struct jpeg_inverse_dct as the library defines it.
struct InverseDctModule {
    void (*start_pass)(j_decompress_ptr);
    InverseDct inverse_dct[MAX_COMPONENTS];
};

constexpr JDIMENSION kNoRow = ~JDIMENSION{0};

struct ComponentState {
    InverseDct library;          // the library's own method for this component
    JSAMPARRAY block_row_zero;   // the output rows of block row 0 of the iMCU row being transformed
    JDIMENSION imcu_row;         // that iMCU row, kNoRow before the first
    JDIMENSION block_columns;    // the sizes of the two maps: the component's blocks across and down
    JDIMENSION block_rows;
    unsigned char* column_needed;  // block_columns flags
    unsigned char* row_needed;     // block_rows flags
};

struct State {
    ComponentState component[MAX_COMPONENTS];
};

void SampledInverseDct(j_decompress_ptr cinfo,
                       jpeg_component_info* compptr,
                       JCOEFPTR coefficients,
                       JSAMPARRAY output,
                       JDIMENSION output_column) {
    ComponentState& state = static_cast<State*>(cinfo->client_data)->component[compptr->component_index];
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
    for (int row = 0; row < DCTSIZE; ++row)
        std::memset(output[row] + output_column, CENTERJSAMPLE, DCTSIZE);
}

// Flags, in a map of blocks (DCTSIZE samples each) of a component side of samples samples, every block holding
// the sample that each sampled position shows, and its neighbours on both sides when the side is upsampled
// (factor below max_factor): the library's upsampling reads one sample beyond on each side.
void MarkNeeded(unsigned char* needed,
                JDIMENSION blocks,
                JDIMENSION samples,
                const handheld::NearestSampler& sampler,
                int sampled_length,
                int factor,
                int max_factor) {
    std::memset(needed, 0, blocks);
    const long long reach = factor == max_factor ? 0 : 1;
    for (int i = 0; i < sampled_length; ++i) {
        const long long centre = static_cast<long long>(sampler(i)) * factor / max_factor;
        for (long long s = centre - reach; s <= centre + reach; ++s) {
            if (s < 0 || s >= static_cast<long long>(samples))
                continue;
            const auto block = static_cast<JDIMENSION>(s / DCTSIZE);
            if (block < blocks)
                needed[block] = 1;
        }
    }
}

}  // namespace

bool SkipUnsampledBlocks(j_decompress_ptr cinfo,
                         const handheld::NearestSampler& columns,
                         int sampled_width,
                         const handheld::NearestSampler& rows,
                         int sampled_height) {
    if (!kKnownLayout || !cinfo->idct || cinfo->client_data || cinfo->num_components > MAX_COMPONENTS ||
        cinfo->output_width != cinfo->image_width || cinfo->output_height != cinfo->image_height ||
        cinfo->min_DCT_scaled_size != DCTSIZE)
        return false;
    auto* module = reinterpret_cast<InverseDctModule*>(cinfo->idct);
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        if (cinfo->comp_info[ci].DCT_scaled_size != DCTSIZE || cinfo->comp_info[ci].component_index != ci ||
            !module->inverse_dct[ci])
            return false;
    }
    auto* const common = reinterpret_cast<j_common_ptr>(cinfo);
    auto* state = static_cast<State*>((*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(State)));
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        const jpeg_component_info& component = cinfo->comp_info[ci];
        ComponentState& entry = state->component[ci];
        entry.library = module->inverse_dct[ci];
        entry.block_row_zero = nullptr;
        entry.imcu_row = kNoRow;
        entry.block_columns = component.width_in_blocks;
        entry.block_rows = component.height_in_blocks;
        entry.column_needed = static_cast<unsigned char*>(
            (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, entry.block_columns ? entry.block_columns : 1));
        entry.row_needed = static_cast<unsigned char*>(
            (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, entry.block_rows ? entry.block_rows : 1));
        MarkNeeded(entry.column_needed, entry.block_columns, component.downsampled_width, columns, sampled_width,
                   component.h_samp_factor, cinfo->max_h_samp_factor);
        MarkNeeded(entry.row_needed, entry.block_rows, component.downsampled_height, rows, sampled_height,
                   component.v_samp_factor, cinfo->max_v_samp_factor);
    }
    cinfo->client_data = state;
    for (int ci = 0; ci < cinfo->num_components; ++ci)
        module->inverse_dct[ci] = SampledInverseDct;
    return true;
}

}  // namespace sampled_decode
