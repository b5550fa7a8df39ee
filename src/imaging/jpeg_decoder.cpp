// The decoder set-up both JPEG loads share: the error manager with its recovery point and the added messages,
// the file source, the library's limits (memory, scans, picture size) and the Exif segment's Orientation read
// while the header is. The recovery point is a setjmp in ReadHeader, whose frame holds nothing with a destructor.
#include "imaging/jpeg_decoder.h"

#include <cstdint>
#include <cstring>

// jerror.h gives the library's own message codes and the macros that raise them.
#include <jerror.h>

#include "imaging/jpeg_loader.h"
#include "jpeg_internals/large_pages.h"
#include "platform/message_presenter.h"

namespace jpeg_decoder {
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
    HeldMessages& held = reinterpret_cast<Decoder*>(cinfo)->held;
    if (held.holding) {
        if (held.count < kMostHeldMessages)
            std::memcpy(held.text[held.count++], text, sizeof text);
        return;
    }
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

}  // namespace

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
    decoder.held.holding = false;
    decoder.held.count = 0;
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

void HoldMessages(Decoder& decoder) {
    decoder.held.holding = true;
}

void ShowHeldMessages(Decoder& decoder) {
    for (int i = 0; i < decoder.held.count; ++i)
        platform::ShowErrorMessage(decoder.held.text[i], kLibraryCaption);
    decoder.held.count = 0;
}

}  // namespace jpeg_decoder
