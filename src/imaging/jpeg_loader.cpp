// The one place that talks to libjpeg: file source, error manager with a recovery point, the limits of size and
// scans, scanline copy, and the streaming load that keeps only the sampled rows.
//
// The recovery point is a setjmp in each of the small functions that call into the library. Their frames hold
// nothing with a destructor, so the longjmp out of the library skips no C++ clean-up; every object that must be
// freed (the decompression object, the row buffer) lives in LoadJpeg's or LoadJpegFitted's frame, which no
// longjmp crosses.
#include "imaging/jpeg_loader.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
// jerror.h gives the library's own message codes and the macros that raise them.
#include <jerror.h>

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
    jpeg_error_mgr pub;   // the library's fields and methods
    std::jmp_buf recovery;  // where error_exit goes instead of returning into the library
};

// A data source reading an open operating-system file through a 64 KiB buffer: a large progressive photo is
// read in a hundred calls instead of a few thousand.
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
    jpeg_progress_mgr progress;
    bool read_to_end;  // the streaming load reads the data of the rows after the last sampled one too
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

bool ReadHeader(Decoder& decoder, platform::FileHandle file) {
    if (setjmp(decoder.error.recovery))
        return false;
    jpeg_create_decompress(&decoder.cinfo);
    InstallLimits(decoder);
    InstallFileSource(&decoder.cinfo, file);
    jpeg_read_header(&decoder.cinfo, TRUE);
    CheckPictureSize(&decoder.cinfo);
    return true;
}

// Decodes every row straight into the raster: the library's extended colour space gives the raster's own byte
// order (blue, green, red, spare), from grey files too, with the same values as its RGB output, so no second
// pass over the pixels is needed. The spare byte, which nothing reads before the grey step overwrites it, comes
// out 255.
bool DecodeRows(Decoder& decoder, CRasterImage& raster) {
    if (setjmp(decoder.error.recovery))
        return false;
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    cinfo.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&cinfo);
    const std::uint32_t stride = raster.GetStride();
    // Refuse any output other than the raster's size and depth rather than let the library write past it.
    if (cinfo.output_width != static_cast<JDIMENSION>(raster.GetWidth()) || cinfo.output_components != 4 ||
        cinfo.output_height != static_cast<JDIMENSION>(raster.GetHeight()) || stride < 4 * cinfo.output_width)
        return false;
    // As many rows a call as the library makes at once, so that it copies none through a buffer of its own.
    constexpr int kRowsPerCall = 4;
    JSAMPROW rows[kRowsPerCall];
    while (cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION left = cinfo.output_height - cinfo.output_scanline;
        const JDIMENSION count = left < kRowsPerCall ? left : kRowsPerCall;
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = raster.GetBits() + static_cast<std::size_t>(cinfo.output_scanline + i) * stride;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// One decoded row (blue, green, red, spare, as in LoadJpeg's raster) onto one row of the colour picture by the
// horizontal sampling.
void SampleRow(const JSAMPLE* in, const handheld::NearestSampler& columns, std::uint8_t* out, std::int32_t width) {
    for (std::int32_t i = 0; i < width; ++i, out += 4)
        std::memcpy(out, in + 4 * static_cast<std::size_t>(columns(i)), 4);
}

// Decodes the rows the vertical sampling names, each into every colour row that shows it, and skips the others.
bool DecodeSampledRows(Decoder& decoder, JSAMPLE* row_buffer, CRasterImage& colour) {
    if (setjmp(decoder.error.recovery))
        return false;
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    // The library's extended colour space gives the raster's byte order directly, from grey files too.
    cinfo.out_color_space = JCS_EXT_BGRX;
    // 4:2:0 and 4:2:2 files come as raw data, upsampled and converted here for the sampled pixels alone.
    const bool raw = sampled_decode::RequestRawData(&cinfo);
    jpeg_start_decompress(&cinfo);
    // Refuse any other output rather than let the library write past the row buffer.
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
        cinfo.output_components != 4)
        return false;
    const std::int32_t width = colour.GetWidth();
    const std::int32_t height = colour.GetHeight();
    const handheld::NearestSampler columns(static_cast<std::int32_t>(cinfo.output_width), width);
    const handheld::NearestSampler rows(static_cast<std::int32_t>(cinfo.output_height), height);
    sampled_decode::SkipUnsampledBlocks(&cinfo, columns, width, rows, height);
    if (raw) {
        if (!sampled_decode::DecodeRaw(&cinfo, columns, width, rows, height, colour.GetBits(), colour.GetStride()))
            return false;
        jpeg_finish_decompress(&cinfo);
        return true;
    }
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
    // Skipping every row left at once ends the decode without reading their data; to see every warning, skip
    // all but the last (the skipped rows' data is still read) and read that one.
    if (decoder.read_to_end && cinfo.output_scanline < cinfo.output_height) {
        if (cinfo.output_height - cinfo.output_scanline > 1)
            jpeg_skip_scanlines(&cinfo, cinfo.output_height - cinfo.output_scanline - 1);
        jpeg_read_scanlines(&cinfo, buffer_rows, 1);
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
    decoder.error.pub.addon_message_table = kAddedMessages;
    decoder.error.pub.first_addon_message = kFirstAddedMessage;
    decoder.error.pub.last_addon_message = kLastAddedMessage;
}

constexpr JDIMENSION kLargestSide = 32767;  // a raster's sides are 16-bit signed

}  // namespace

FittedLoad LoadJpegFitted(platform::FileHandle file,
                          CRasterImage& colour,
                          std::int32_t& width,
                          std::int32_t& height,
                          bool* warned) {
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

    const JDIMENSION width = decoder.cinfo.image_width;
    const JDIMENSION height = decoder.cinfo.image_height;
    if (width > kLargestSide || height > kLargestSide ||
        !raster.Create(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), 32))
        return false;

    const int components = decoder.cinfo.num_components;
    if (components != 1 && components != 3)
        return false;

    if (!DecodeRows(decoder, raster))
        return false;
    if (warned)
        *warned = decoder.error.pub.num_warnings > 0;
    return true;
}
