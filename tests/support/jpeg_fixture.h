// JPEG files made by the tests themselves with libjpeg's compressor, and a recorder of shown messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/message_presenter.h"

namespace testing_support {

// Returns the samples of pixel (x, y): components bytes (1 grey, 3 RGB, 4 CMYK) written to out.
using PixelSource = std::function<void(int x, int y, std::uint8_t* out)>;

// How a fixture is coded; the sampling of the first component, 0 for the library's default (the others 1 x 1).
struct JpegCoding {
    int quality = 95;
    int h_sampling = 0;
    int v_sampling = 0;
    bool progressive = false;
    int restart_rows = 0;  // a restart marker every this many rows of blocks; 0 for none
    int restart_mcus = 0;  // or every this many MCUs, rows or not
};

// A JPEG of width x height with the given component count (1, 3 or 4), baseline unless coding says otherwise.
std::vector<std::uint8_t> EncodeJpeg(int width,
                                     int height,
                                     int components,
                                     const PixelSource& pixels,
                                     const JpegCoding& coding);
inline std::vector<std::uint8_t> EncodeJpeg(int width,
                                            int height,
                                            int components,
                                            const PixelSource& pixels,
                                            int quality = 95) {
    JpegCoding coding;
    coding.quality = quality;
    return EncodeJpeg(width, height, components, pixels, coding);
}

// A JPEG of one flat colour.
std::vector<std::uint8_t> EncodeFlatJpeg(int width,
                                         int height,
                                         std::uint8_t red,
                                         std::uint8_t green,
                                         std::uint8_t blue,
                                         int quality = 95);

// bytes with the frame header's size changed to width x height: a tiny file that claims a large picture.
std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> bytes, int width, int height);

// A grey progressive JPEG of width x height with scans scans: one DC scan, then the same full AC scan again and
// again. Each repeat decodes to what the first gave, so the picture is that of a two-scan file, without a warning.
std::vector<std::uint8_t> EncodeRepeatedScans(int width, int height, int scans);

// The payload of an Exif APP1 segment ("Exif", two zero bytes, a TIFF header in the byte order asked for) whose
// IFD0 holds a Make entry and then an Orientation of value (one SHORT), with a next-IFD offset of 0.
std::vector<std::uint8_t> ExifPayload(int value, bool big_endian = false);

// The payload of an Exif APP1 segment with IFD0's DateTime and the Exif IFD's DateTimeOriginal (texts as Exif
// writes them, "2026:07:14 10:22:31"); an empty text leaves that tag out.
std::vector<std::uint8_t> ExifDatesPayload(const std::string& date_time,
                                           const std::string& original,
                                           bool big_endian = false);

// bytes (a JPEG) with an APP1 segment of payload (at most 65533 bytes) inserted right after the start-of-image
// marker.
std::vector<std::uint8_t> WithApp1(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& payload);

// bytes with an Exif segment saying Orientation value.
inline std::vector<std::uint8_t> WithOrientation(const std::vector<std::uint8_t>& bytes,
                                                 int value,
                                                 bool big_endian = false) {
    return WithApp1(bytes, ExifPayload(value, big_endian));
}

struct ShownMessage {
    std::string text;
    std::string caption;
};

// Records every message shown while it lives, instead of showing it.
class MessageRecorder {
  public:
    MessageRecorder()
        : scope_([this](const platform::Message& message) {
              messages.push_back({message.text, message.caption});
              return platform::MessageAnswer::Ok;
          }) {}
    std::vector<ShownMessage> messages;

  private:
    platform::ScopedMessagePresenter scope_;
};

}  // namespace testing_support
