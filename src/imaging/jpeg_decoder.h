// The JPEG decoder as both loads set it up: the library's decompressor with the error manager that returns to a
// recovery point and shows the library's messages, the file source, the limits of size and scans, and the reader
// of the Exif segment's Orientation. Only the library's public interface is used.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "imaging/exif_orientation.h"
#include "platform/file_handle.h"

namespace jpeg_decoder {

// The library's standard error manager extended by the recovery point that error_exit returns to.
struct ErrorManager {
    jpeg_error_mgr pub;     // the library's fields and methods
    std::jmp_buf recovery;  // where error_exit goes instead of returning into the library
};

// The library's messages of a decode held back to be shown at its end, or dropped (HoldMessages).
constexpr int kMostHeldMessages = 4;  // the library shows its first warning and an error, no more
struct HeldMessages {
    bool holding;
    int count;
    char text[kMostHeldMessages][JMSG_LENGTH_MAX];
};

// Everything the library touches during one decode, with no destructors, so a longjmp may leave it anywhere. The
// decompressor comes first: the Exif reader and the message presenter find the Decoder from the cinfo the library
// hands them.
struct Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    jpeg_progress_mgr progress;
    bool exif_read;                 // the first Exif segment has been read; later ones are skipped
    exif::Orientation orientation;  // what that segment's Orientation says, Upright without one
    HeldMessages held;
};

// Destroys the decompression object on every way out of a load.
class DecoderCleanup {
  public:
    explicit DecoderCleanup(Decoder& decoder) : decoder_(decoder) {}
    ~DecoderCleanup() { jpeg_destroy_decompress(&decoder_.cinfo); }
    DecoderCleanup(const DecoderCleanup&) = delete;
    DecoderCleanup& operator=(const DecoderCleanup&) = delete;

  private:
    Decoder& decoder_;
};

// The decoder set up for a load: the standard error manager with the recovery point (error_exit longjmps to
// error.recovery after showing the message) and the message presenter, the messages this program adds, no Exif
// segment read yet. Call before anything else touches decoder.cinfo.
void PrepareDecoder(Decoder& decoder);

// Creates the decompressor with the limits and the file source over file (read from its current position), reads
// the header, Exif Orientation included, and refuses a picture above kLargestJpegPixels. False after a library
// error (already shown), with the decompressor still to be destroyed (DecoderCleanup does that).
bool ReadHeader(Decoder& decoder, platform::FileHandle file);

// From here on the library's messages wait in decoder.held; ShowHeldMessages shows them, in order.
void HoldMessages(Decoder& decoder);
void ShowHeldMessages(Decoder& decoder);

}  // namespace jpeg_decoder
