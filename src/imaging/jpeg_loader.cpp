// The one place that talks to libjpeg: file source, error manager with a recovery point, scanline copy, and the
// streaming load that keeps only the sampled rows.
//
// The recovery point is a setjmp in each of the small functions that call into the library. Their frames hold
// nothing with a destructor, so the longjmp out of the library skips no C++ clean-up; every object that must be
// freed (the decompression object, the row buffer) lives in LoadJpeg's or LoadJpegFitted's frame, which no
// longjmp crosses.
#include "imaging/jpeg_loader.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
// jerror.h gives the library's own message codes and the macros that raise them.
#include <jerror.h>

#if defined(__i386__) || defined(__x86_64__)
#include <tmmintrin.h>
#endif

#include "imaging/handheld_conversion.h"
#include "imaging/memory_block.h"
#include "platform/message_presenter.h"

namespace {

constexpr std::uint32_t kInputBufferSize = 4096;
constexpr const char* kLibraryCaption = "JPEG Library Error";

// The library's standard error manager extended by the recovery point that error_exit returns to.
struct ErrorManager {
    jpeg_error_mgr pub;   // the library's fields and methods
    std::jmp_buf recovery;  // where error_exit goes instead of returning into the library
};

// A data source reading an open operating-system file through a 4096-byte buffer.
struct FileSource {
    jpeg_source_mgr pub;          // the library's fields and methods
    platform::FileHandle file;    // the file being read, not owned
    JOCTET* buffer;               // kInputBufferSize bytes from the permanent pool
    boolean start_of_file;        // nothing read yet: an empty read means an empty file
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

bool ReadHeader(Decoder& decoder, platform::FileHandle file) {
    if (setjmp(decoder.error.recovery))
        return false;
    jpeg_create_decompress(&decoder.cinfo);
    InstallFileSource(&decoder.cinfo, file);
    jpeg_read_header(&decoder.cinfo, TRUE);
    return true;
}

// Copies one decoded colour scanline into a raster row as blue, green, red, spare; the spare byte, which nothing
// reads before the grey step overwrites it, comes out 0.
void CopyColourScanline(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, in += 3, out += 4) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        out[3] = 0;
    }
}

#if defined(__i386__) || defined(__x86_64__)
// The same copy four pixels at a time with one byte shuffle: on a photo of tens of megapixels the byte loop above
// costs a third as much again as the decode itself.
__attribute__((target("ssse3"))) void CopyColourScanlineSsse3(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width) {
    const __m128i to_bgr0 = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    JDIMENSION x = 0;
    // Each step reads 16 bytes for the 12 it uses, so it stops while 16 bytes are still inside the scanline.
    for (; x + 6 <= width; x += 4, in += 12, out += 16) {
        const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(rgb, to_bgr0));
    }
    CopyColourScanline(in, out, width - x);
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// Copies one decoded scanline into a raster row: grey into all three colour bytes, RGB as blue, green, red.
void CopyScanline(const JSAMPLE* in, std::uint8_t* out, JDIMENSION width, int components) {
    if (components == 1) {
        for (JDIMENSION x = 0; x < width; ++x, out += 4)
            out[0] = out[1] = out[2] = in[x];
        return;
    }
#if defined(__i386__) || defined(__x86_64__)
    if (HasSsse3()) {
        CopyColourScanlineSsse3(in, out, width);
        return;
    }
#endif
    CopyColourScanline(in, out, width);
}

bool DecodeRows(Decoder& decoder, JSAMPLE* row_buffer, CRasterImage& raster) {
    if (setjmp(decoder.error.recovery))
        return false;
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    std::uint8_t* raster_row = raster.GetBits();
    jpeg_start_decompress(&cinfo);
    const std::uint32_t stride = raster.GetStride();
    // No parameter was changed, so the output matches the header; refuse anything else rather than let the
    // library write past the row buffer or the raster.
    if (cinfo.output_width != cinfo.image_width || cinfo.output_components != cinfo.num_components ||
        cinfo.output_height != static_cast<JDIMENSION>(raster.GetHeight()))
        return false;
    JSAMPROW rows[1] = {row_buffer};
    while (cinfo.output_scanline < cinfo.output_height) {
        jpeg_read_scanlines(&cinfo, rows, 1);
        CopyScanline(row_buffer, raster_row, cinfo.output_width, cinfo.output_components);
        raster_row += stride;
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// One decoded row (blue, green, red, spare) onto one row of the colour picture by the horizontal sampling; the
// spare byte comes out 0, as in LoadJpeg's raster.
void SampleRow(const JSAMPLE* in, const handheld::NearestSampler& columns, std::uint8_t* out, std::int32_t width) {
    for (std::int32_t i = 0; i < width; ++i, out += 4) {
        const JSAMPLE* pixel = in + 4 * static_cast<std::size_t>(columns(i));
        out[0] = pixel[0];
        out[1] = pixel[1];
        out[2] = pixel[2];
        out[3] = 0;
    }
}

// Decodes the rows the vertical sampling names, each into every colour row that shows it, and skips the others.
bool DecodeSampledRows(Decoder& decoder, JSAMPLE* row_buffer, CRasterImage& colour) {
    if (setjmp(decoder.error.recovery))
        return false;
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    // The library's extended colour space gives the raster's byte order directly, from grey files too.
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    // Refuse any other output rather than let the library write past the row buffer.
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
        cinfo.output_components != 4)
        return false;
    const std::int32_t width = colour.GetWidth();
    const std::int32_t height = colour.GetHeight();
    const handheld::NearestSampler columns(static_cast<std::int32_t>(cinfo.output_width), width);
    const handheld::NearestSampler rows(static_cast<std::int32_t>(cinfo.output_height), height);
    JSAMPROW buffer_rows[1] = {row_buffer};
    std::uint8_t* out = colour.GetBits();
    for (std::int32_t j = 0; j < height;) {
        const auto wanted = static_cast<JDIMENSION>(rows(j));
        if (wanted > cinfo.output_scanline)
            jpeg_skip_scanlines(&cinfo, wanted - cinfo.output_scanline);
        if (cinfo.output_scanline != wanted || jpeg_read_scanlines(&cinfo, buffer_rows, 1) != 1)
            return false;
        // A picture fitted larger than the photo shows one row several times.
        do {
            SampleRow(row_buffer, columns, out, width);
            out += colour.GetStride();
            ++j;
        } while (j < height && static_cast<JDIMENSION>(rows(j)) == wanted);
    }
    if (cinfo.output_scanline < cinfo.output_height)
        jpeg_skip_scanlines(&cinfo, cinfo.output_height - cinfo.output_scanline);
    jpeg_finish_decompress(&cinfo);
    return true;
}

// The decoder as LoadJpeg and LoadJpegFitted set it up: the standard error manager with the recovery point and
// the message presenter.
void PrepareDecoder(Decoder& decoder) {
    decoder.cinfo.err = jpeg_std_error(&decoder.error.pub);
    decoder.error.pub.error_exit = ExitToRecoveryPoint;
    decoder.error.pub.output_message = PresentLibraryMessage;
}

constexpr JDIMENSION kLargestSide = 32767;  // a raster's sides are 16-bit signed

}  // namespace

FittedLoad LoadJpegFitted(platform::FileHandle file, CRasterImage& colour, std::int32_t& width, std::int32_t& height) {
    Decoder decoder{};
    PrepareDecoder(decoder);
    DecoderCleanup cleanup(decoder);

    if (!ReadHeader(decoder, file))
        return FittedLoad::Unreadable;
    // The same refusals as LoadJpeg, so that both loads fail on the same files.
    if (decoder.cinfo.image_width > kLargestSide || decoder.cinfo.image_height > kLargestSide)
        return FittedLoad::Unreadable;
    width = static_cast<std::int32_t>(decoder.cinfo.image_width);
    height = static_cast<std::int32_t>(decoder.cinfo.image_height);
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
    if (!DecodeSampledRows(decoder, row_buffer.Lock(), colour)) {
        colour.Release();
        return FittedLoad::Unreadable;
    }
    return FittedLoad::Loaded;
}

bool LoadJpeg(platform::FileHandle file, CRasterImage& raster) {
    Decoder decoder{};
    PrepareDecoder(decoder);
    DecoderCleanup cleanup(decoder);

    if (!ReadHeader(decoder, file))
        return false;

    const JDIMENSION width = decoder.cinfo.image_width;
    const JDIMENSION height = decoder.cinfo.image_height;
    if (width > kLargestSide || height > kLargestSide ||
        !raster.Create(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), 32))
        return false;

    const int components = decoder.cinfo.num_components;
    if (components != 1 && components != 3)
        return false;

    CMemoryBlock row_buffer(width * static_cast<std::uint32_t>(components));
    if (!row_buffer.IsAllocated())
        return false;
    return DecodeRows(decoder, row_buffer.Lock(), raster);
}
