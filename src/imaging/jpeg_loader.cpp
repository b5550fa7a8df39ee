// The JPEG loads over libjpeg's public interface: file source, error manager with a recovery point, the limits of
// size and scans, scanline copy, and the streaming load that keeps only the sampled rows. The one other file that
// calls the library is sampled_decode.cpp, which also reaches past that interface into one internal struct.
//
// The recovery point is a setjmp in each of the small functions that call into the library. Their frames hold
// nothing with a destructor, so the longjmp out of the library skips no C++ clean-up; every object that must be
// freed (the decompression object, the row buffer) lives in LoadJpeg's or LoadJpegFitted's frame, which no
// longjmp crosses.
#include "imaging/jpeg_loader.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <jpeglib.h>
// jerror.h gives the library's own message codes and the macros that raise them.
#include <jerror.h>

#include "imaging/coefficient_memory.h"
#include "imaging/exif_orientation.h"
#include "imaging/handheld_conversion.h"
#include "imaging/memory_block.h"
#include "imaging/sampled_decode.h"
#include "platform/message_presenter.h"

namespace {

constexpr std::uint32_t kInputBufferSize = 65536;
constexpr const char* kLibraryCaption = "JPEG Library Error";

// libjpeg's memory manager is told the most it may take, as a second line behind the size check: the
// whole-image coefficient buffers of the largest picture allowed (three components at full size, two bytes a
// coefficient) and room for the tables and row buffers. Past it the library gives up with its own error
// ("Backing store not supported") instead of allocating.
constexpr long kLibraryMemory = static_cast<long>(kLargestJpegPixels * 3 * sizeof(JCOEF) + 64 * 1024 * 1024);

// The messages this program adds to the library's own, raised and shown the same way.
enum AddedMessage {
    kFirstAddedMessage = 1000,
    kPictureTooLarge = kFirstAddedMessage,
    kTooManyScans,
    kLastAddedMessage = kTooManyScans,
};
const char* const kAddedMessages[] = {
    "The picture is %d x %d pixels (%d.%d megapixels); photos of up to %d megapixels can be opened.",
    "The JPEG file has more than %d scans; photos have about 10, so it is not read any further.",
};

// The library's standard error manager extended by the recovery point that error_exit returns to.
struct ErrorManager {
    jpeg_error_mgr pub;     // the library's fields and methods
    std::jmp_buf recovery;  // where error_exit goes instead of returning into the library
};

// A data source reading an open operating-system file through a 64 KiB buffer: a large progressive photo is
// read in a hundred calls instead of a few thousand.
struct FileSource {
    jpeg_source_mgr pub;        // the library's fields and methods
    platform::FileHandle file;  // the file being read, not owned
    JOCTET* buffer;             // kInputBufferSize bytes from the permanent pool
    boolean start_of_file;      // nothing read yet: an empty read means an empty file
};

void PresentLibraryMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    platform::ShowErrorMessage(text, kLibraryCaption);
}

[[noreturn]] void ExitToRecoveryPoint(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->recovery, 1);
}

void InitSource(j_decompress_ptr cinfo) {
    reinterpret_cast<FileSource*>(cinfo->src)->start_of_file = TRUE;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<FileSource*>(cinfo->src);
    std::uint32_t got = 0;
    if (!platform::ReadFromFile(source->file, source->buffer, kInputBufferSize, got))
        got = 0;
    if (got == 0) {
        if (source->start_of_file)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // An inserted end-of-image marker lets the library finish what it has.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = got;
    source->start_of_file = FALSE;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr* source = cinfo->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        (*source->fill_input_buffer)(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void InstallFileSource(j_decompress_ptr cinfo, platform::FileHandle file) {
    auto* source = static_cast<FileSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(FileSource)));
    source->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kInputBufferSize));
    source->file = file;
    source->start_of_file = TRUE;
    source->pub.init_source = InitSource;
    source->pub.fill_input_buffer = FillInputBuffer;
    source->pub.skip_input_data = SkipInputData;
    source->pub.resync_to_restart = jpeg_resync_to_restart;
    source->pub.term_source = TermSource;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
    cinfo->src = &source->pub;
}

// Everything the library touches during one decode, with no destructors, so a longjmp may leave it anywhere.
struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    jpeg_progress_mgr progress;
    bool read_to_end;               // the streaming load reads the data of the rows after the last sampled one too
    bool exif_read;                 // the first Exif segment has been read; later ones are skipped
    exif::Orientation orientation;  // what that segment's Orientation says, Upright without one
};

// Destroys the decompression object on every way out of LoadJpeg.
class DecoderCleanup {
  public:
    explicit DecoderCleanup(Decoder& decoder) : decoder_(decoder) {}
    ~DecoderCleanup() { jpeg_destroy_decompress(&decoder_.cinfo); }
    DecoderCleanup(const DecoderCleanup&) = delete;
    DecoderCleanup& operator=(const DecoderCleanup&) = delete;

  private:
    Decoder& decoder_;
};

// Called by the library before each step of its work; stops a file that goes on past kMostJpegScans scans. A
// multi-scan file's scans are all read into the coefficient buffers inside jpeg_start_decompress, which calls
// this before each step, so the scan after the last one allowed is refused as soon as its header is read.
void CheckScans(j_common_ptr common) {
    const auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number > kMostJpegScans)
        ERREXIT1(cinfo, kTooManyScans, kMostJpegScans);
}

// The library's limits, set on the decompression object as soon as it exists (jpeg_create_decompress clears
// the progress monitor and sets up the memory manager).
void InstallLimits(Decoder& decoder) {
    decoder.cinfo.mem->max_memory_to_use = kLibraryMemory;
    coefficient_memory::UseLargePages(reinterpret_cast<j_common_ptr>(&decoder.cinfo));
    decoder.progress = {};
    decoder.progress.progress_monitor = CheckScans;
    decoder.cinfo.progress = &decoder.progress;
}

// Refuses, before anything is allocated for it, a picture above kLargestJpegPixels: the size the frame
// claims, whatever data follows, sets what the raster and the library's buffers will take.
void CheckPictureSize(j_decompress_ptr cinfo) {
    const std::uint64_t pixels = std::uint64_t{cinfo->image_width} * cinfo->image_height;
    if (pixels <= kLargestJpegPixels)
        return;
    // In tenths of a megapixel, rounded up, so a picture just over the limit never reads as at it.
    const std::uint64_t tenths = (pixels + 99999) / 100000;
    cinfo->err->msg_code = kPictureTooLarge;
    cinfo->err->msg_parm.i[0] = static_cast<int>(cinfo->image_width);
    cinfo->err->msg_parm.i[1] = static_cast<int>(cinfo->image_height);
    cinfo->err->msg_parm.i[2] = static_cast<int>(tenths / 10);
    cinfo->err->msg_parm.i[3] = static_cast<int>(tenths % 10);
    cinfo->err->msg_parm.i[4] = static_cast<int>(kLargestJpegPixels / 1000000);
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
}

// One byte of the marker segment being read. The file source never suspends (past the end it gives an
// end-of-image marker with a warning), so neither does this.
JOCTET NextMarkerByte(j_decompress_ptr cinfo) {
    jpeg_source_mgr* source = cinfo->src;
    if (source->bytes_in_buffer == 0 && !(*source->fill_input_buffer)(cinfo))
        ERREXIT(cinfo, JERR_CANT_SUSPEND);
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// The reader of APP1 segments: the first one that starts with the Exif header is read whole (at most 64 KiB,
// once a decode) for its Orientation; every other is skipped. It takes the same bytes from the file as the
// library's own skipping of the segment, so a photo without an Orientation decodes exactly as without this
// reader.
boolean ReadApp1(j_decompress_ptr cinfo) {
    constexpr long kHeaderLength = 6;  // "Exif" and two zero bytes
    Decoder& decoder = *reinterpret_cast<Decoder*>(cinfo);
    long length = static_cast<long>(NextMarkerByte(cinfo)) << 8;
    length += NextMarkerByte(cinfo);
    length -= 2;
    if (!decoder.exif_read && length >= kHeaderLength) {
        JOCTET header[kHeaderLength];
        for (JOCTET& byte : header)
            byte = NextMarkerByte(cinfo);
        length -= kHeaderLength;
        if (std::memcmp(header, "Exif\0\0", kHeaderLength) == 0) {
            decoder.exif_read = true;
            const auto size = static_cast<std::size_t>(kHeaderLength + length);
            auto* payload = static_cast<JOCTET*>(
                (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, size));
            std::memcpy(payload, header, kHeaderLength);
            for (std::size_t i = kHeaderLength; i < size; ++i)
                payload[i] = NextMarkerByte(cinfo);
            decoder.orientation = exif::ReadOrientation(payload, size);
            return TRUE;
        }
    }
    if (length > 0)
        (*cinfo->src->skip_input_data)(cinfo, length);
    return TRUE;
}

bool ReadHeader(Decoder& decoder, platform::FileHandle file) {
    if (setjmp(decoder.error.recovery))
        return false;
    jpeg_create_decompress(&decoder.cinfo);
    InstallLimits(decoder);
    InstallFileSource(&decoder.cinfo, file);
    jpeg_set_marker_processor(&decoder.cinfo, JPEG_APP0 + 1, ReadApp1);
    jpeg_read_header(&decoder.cinfo, TRUE);
    CheckPictureSize(&decoder.cinfo);
    return true;
}

// Decodes every row straight into the raster: the library's extended colour space gives the raster's own byte
// order (blue, green, red, spare), from grey files too, with the same values as its RGB output, so no second
// pass over the pixels is needed. The spare byte, which nothing reads before the grey step overwrites it, comes
// out 255. A photo mirrored top to bottom has its rows decoded into the upright ones from the bottom up, one
// mirrored left to right has each row reversed where it lands, and one whose sides are swapped is decoded a batch
// of rows at a time into batch (BatchRows rows of the stored width) and put down the upright columns: the more
// rows a batch, the more of each upright row is written at once.
constexpr std::size_t kBatchBytes = 2 * 1024 * 1024;

JDIMENSION BatchRows(JDIMENSION width) {
    const std::size_t rows = kBatchBytes / (4 * static_cast<std::size_t>(width ? width : 1));
    return static_cast<JDIMENSION>(rows < 8 ? 8 : rows > 64 ? 64 : rows);
}

// Reverses the order of the count pixels of row.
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

bool DecodeRows(Decoder& decoder, CRasterImage& raster, exif::Orientation orientation, JSAMPLE* batch) {
    if (setjmp(decoder.error.recovery))
        return false;
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const std::uint32_t stride = raster.GetStride();
    const bool swapped = exif::SwapsSides(orientation);
    const auto upright_width = static_cast<JDIMENSION>(swapped ? raster.GetHeight() : raster.GetWidth());
    const auto upright_height = static_cast<JDIMENSION>(swapped ? raster.GetWidth() : raster.GetHeight());
    // Refuse any output other than the raster's size and depth rather than let the library write past it.
    if (cinfo.output_width != upright_width || cinfo.output_components != 4 || cinfo.output_height != upright_height ||
        stride < 4 * static_cast<std::uint32_t>(raster.GetWidth()))
        return false;
    // As many rows a call as the library makes at once, so that it copies none through a buffer of its own.
    constexpr int kRowsPerCall = 4;
    JSAMPROW rows[kRowsPerCall];
    const bool reversed_rows = exif::ReversesRows(orientation);
    const bool reversed_columns = exif::ReversesColumns(orientation);
    if (!swapped) {
        while (cinfo.output_scanline < cinfo.output_height) {
            const JDIMENSION first = cinfo.output_scanline;
            const JDIMENSION left = cinfo.output_height - first;
            const JDIMENSION count = left < kRowsPerCall ? left : kRowsPerCall;
            for (JDIMENSION i = 0; i < count; ++i) {
                const JDIMENSION y = reversed_rows ? cinfo.output_height - 1 - (first + i) : first + i;
                rows[i] = raster.GetBits() + static_cast<std::size_t>(y) * stride;
            }
            const JDIMENSION got = jpeg_read_scanlines(&cinfo, rows, count);
            for (JDIMENSION i = 0; reversed_columns && i < got; ++i)
                ReverseRow(rows[i], cinfo.output_width);
        }
        jpeg_finish_decompress(&cinfo);
        return true;
    }
    // Swapped, stored pixel (x, y) lies at origin + x * stride + y * step in the upright raster, step 4 or -4:
    // a stored row runs down an upright column, from the bottom when the columns are reversed, and the stored
    // rows run across from the right when the rows are.
    const std::size_t row_bytes = 4 * static_cast<std::size_t>(cinfo.output_width);
    auto column_step = static_cast<std::ptrdiff_t>(stride);
    std::ptrdiff_t row_step = 4;
    std::uint8_t* origin = raster.GetBits();
    if (reversed_columns) {
        origin += static_cast<std::ptrdiff_t>(cinfo.output_width - 1) * column_step;
        column_step = -column_step;
    }
    if (reversed_rows) {
        origin += static_cast<std::ptrdiff_t>(cinfo.output_height - 1) * row_step;
        row_step = -row_step;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION left = cinfo.output_height - first;
        const JDIMENSION count = left < BatchRows(cinfo.output_width) ? left : BatchRows(cinfo.output_width);
        while (cinfo.output_scanline < first + count) {
            const JDIMENSION done = cinfo.output_scanline - first;
            const JDIMENSION asked = count - done < kRowsPerCall ? count - done : kRowsPerCall;
            for (JDIMENSION i = 0; i < asked; ++i)
                rows[i] = batch + (done + i) * row_bytes;
            jpeg_read_scanlines(&cinfo, rows, asked);
        }
        PutBatch(batch, row_bytes, cinfo.output_width, count, origin + static_cast<std::ptrdiff_t>(first) * row_step,
                 column_step, row_step);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// One decoded stored row (blue, green, red, spare, as in LoadJpeg's raster) onto one line of the colour picture by
// the sampling of the stored columns.
void SampleRow(const JSAMPLE* in, const sampled_decode::Sampling& sampling, std::int32_t line) {
    std::uint8_t* out = sampling.Pixel(line, 0);
    const std::int32_t count = sampling.columns.Count();
    for (std::int32_t e = 0; e < count; ++e, out += sampling.element_step)
        std::memcpy(out, in + 4 * static_cast<std::size_t>(sampling.columns(e)), 4);
}

// Decodes the stored rows the sampling names, each into every line of the colour picture that shows it, and skips
// the others.
bool DecodeSampledRows(Decoder& decoder, JSAMPLE* row_buffer, CRasterImage& colour, exif::Orientation orientation) {
    if (setjmp(decoder.error.recovery))
        return false;
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    // The library's extended colour space gives the raster's byte order directly, from grey files too.
    cinfo.out_color_space = JCS_EXT_BGRX;
    // 4:4:4, 4:2:2 and 4:2:0 files come as raw data, upsampled and converted here for the sampled pixels alone.
    const bool raw = sampled_decode::RequestRawData(&cinfo);
    // A file of several scans has them read here, keeping the coefficients of the sampled blocks alone.
    const bool buffered = sampled_decode::RequestBufferedScans(&cinfo);
    jpeg_start_decompress(&cinfo);
    // Refuse any other output rather than let the library write past the row buffer.
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
        cinfo.output_components != 4)
        return false;
    const sampled_decode::Sampling sampling =
        sampled_decode::SampleUpright(colour, static_cast<std::int32_t>(cinfo.output_width),
                                      static_cast<std::int32_t>(cinfo.output_height), orientation);
    if (buffered && !sampled_decode::ReadAllScans(&cinfo, sampling))
        return false;
    sampled_decode::SkipUnsampledBlocks(&cinfo, sampling);
    const auto finish = [&] {
        if (buffered)
            jpeg_finish_output(&cinfo);
        jpeg_finish_decompress(&cinfo);
    };
    if (raw) {
        if (!sampled_decode::DecodeRaw(&cinfo, sampling))
            return false;
        finish();
        return true;
    }
    JSAMPROW buffer_rows[1] = {row_buffer};
    // The library skips rows only from the start of a row group of max_v_samp_factor rows, wherever it stands: where
    // its upsampling needs no context rows (chroma three or four times as tall as it is sampled), a skip begun
    // inside a group gives the rest of that group's rows for the rows after the skip. The rest of the group is read.
    const auto group = static_cast<JDIMENSION>(cinfo.max_v_samp_factor);
    const auto skip_to = [&](JDIMENSION row) {
        while (cinfo.output_scanline < row && cinfo.output_scanline % group != 0)
            jpeg_read_scanlines(&cinfo, buffer_rows, 1);
        if (row > cinfo.output_scanline)
            jpeg_skip_scanlines(&cinfo, row - cinfo.output_scanline);
    };
    const sampled_decode::SampledAxis& rows = sampling.rows;
    for (std::int32_t p = 0; p < rows.Count();) {
        const std::int32_t line = rows.InStoredOrder(p);
        const auto wanted = static_cast<JDIMENSION>(rows(line));
        skip_to(wanted);
        if (cinfo.output_scanline != wanted || jpeg_read_scanlines(&cinfo, buffer_rows, 1) != 1)
            return false;
        SampleRow(row_buffer, sampling, line);
        // A picture fitted larger than the photo shows one row several times.
        for (++p; p < rows.Count() && static_cast<JDIMENSION>(rows(rows.InStoredOrder(p))) == wanted; ++p)
            sampling.CopyLine(line, rows.InStoredOrder(p));
    }
    // Skipping every row left at once ends the decode without reading their data; to see every warning, skip
    // all but the last (the skipped rows' data is still read) and read that one.
    if (decoder.read_to_end && cinfo.output_scanline < cinfo.output_height) {
        skip_to(cinfo.output_height - 1);
        jpeg_read_scanlines(&cinfo, buffer_rows, 1);
    }
    if (cinfo.output_scanline < cinfo.output_height)
        jpeg_skip_scanlines(&cinfo, cinfo.output_height - cinfo.output_scanline);
    finish();
    return true;
}

// The decoder as LoadJpeg and LoadJpegFitted set it up: the standard error manager with the recovery point and
// the message presenter.
void PrepareDecoder(Decoder& decoder) {
    decoder.cinfo.err = jpeg_std_error(&decoder.error.pub);
    decoder.error.pub.error_exit = ExitToRecoveryPoint;
    decoder.error.pub.output_message = PresentLibraryMessage;
    decoder.error.pub.addon_message_table = kAddedMessages;
    decoder.error.pub.first_addon_message = kFirstAddedMessage;
    decoder.error.pub.last_addon_message = kLastAddedMessage;
    decoder.exif_read = false;
    decoder.orientation = exif::Orientation::Upright;
}

constexpr JDIMENSION kLargestSide = 32767;  // a raster's sides are 16-bit signed

}  // namespace

FittedLoad LoadJpegFitted(platform::FileHandle file,
                          CRasterImage& colour,
                          std::int32_t& width,
                          std::int32_t& height,
                          bool* warned,
                          Rotation rotation) {
    if (warned)
        *warned = false;
    Decoder decoder{};
    PrepareDecoder(decoder);
    decoder.read_to_end = warned != nullptr;
    DecoderCleanup cleanup(decoder);

    if (!ReadHeader(decoder, file))
        return FittedLoad::Unreadable;
    // The same refusals as LoadJpeg, so that both loads fail on the same files.
    if (decoder.cinfo.image_width > kLargestSide || decoder.cinfo.image_height > kLargestSide)
        return FittedLoad::Unreadable;
    const exif::Orientation orientation =
        rotation == Rotation::Upright ? decoder.orientation : exif::Orientation::Upright;
    const bool swapped = exif::SwapsSides(orientation);
    width = static_cast<std::int32_t>(swapped ? decoder.cinfo.image_height : decoder.cinfo.image_width);
    height = static_cast<std::int32_t>(swapped ? decoder.cinfo.image_width : decoder.cinfo.image_height);
    const int components = decoder.cinfo.num_components;
    if (components != 1 && components != 3)
        return FittedLoad::Unreadable;

    const handheld::FittedSize size = handheld::FitSize(width, height);
    if (size.width > static_cast<std::int32_t>(kLargestSide) || size.height > static_cast<std::int32_t>(kLargestSide) ||
        !colour.Create(static_cast<std::int16_t>(size.width), static_cast<std::int16_t>(size.height), 32)) {
        colour.Release();
        return FittedLoad::CannotFit;
    }
    CMemoryBlock row_buffer(4 * decoder.cinfo.image_width);
    if (!row_buffer.IsAllocated()) {
        colour.Release();
        return FittedLoad::CannotFit;
    }
    if (!DecodeSampledRows(decoder, row_buffer.Lock(), colour, orientation)) {
        colour.Release();
        return FittedLoad::Unreadable;
    }
    if (warned)
        *warned = decoder.error.pub.num_warnings > 0;
    return FittedLoad::Loaded;
}

bool LoadJpeg(platform::FileHandle file, CRasterImage& raster, bool* warned) {
    if (warned)
        *warned = false;
    Decoder decoder{};
    PrepareDecoder(decoder);
    DecoderCleanup cleanup(decoder);

    if (!ReadHeader(decoder, file))
        return false;

    const exif::Orientation orientation = decoder.orientation;
    const bool swapped = exif::SwapsSides(orientation);
    const JDIMENSION width = swapped ? decoder.cinfo.image_height : decoder.cinfo.image_width;
    const JDIMENSION height = swapped ? decoder.cinfo.image_width : decoder.cinfo.image_height;
    if (width > kLargestSide || height > kLargestSide ||
        !raster.Create(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), 32))
        return false;

    const int components = decoder.cinfo.num_components;
    if (components != 1 && components != 3)
        return false;

    // The batch a photo whose sides are swapped is decoded through, of at most 2 MB.
    CMemoryBlock batch(swapped ? BatchRows(decoder.cinfo.image_width) * 4 * decoder.cinfo.image_width : 0);
    if (swapped && !batch.IsAllocated())
        return false;
    if (!DecodeRows(decoder, raster, orientation, batch.Lock()))
        return false;
    if (warned)
        *warned = decoder.error.pub.num_warnings > 0;
    return true;
}
