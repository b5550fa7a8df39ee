// JPEG files for tests, made with libjpeg's own compressor, and the recorder of shown messages.
#include "support/jpeg_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace testing_support {

namespace {

// A JPEG of width x height with components components from pixels, encoded with the library's defaults as
// configure changes them.
std::vector<std::uint8_t> Compress(int width,
                                   int height,
                                   int components,
                                   const PixelSource& pixels,
                                   const std::function<void(jpeg_compress_struct&)>& configure) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(components));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            pixels(x, y, &row[static_cast<std::size_t>(x) * static_cast<std::size_t>(components)]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(int width,
                                     int height,
                                     int components,
                                     const PixelSource& pixels,
                                     const JpegCoding& coding) {
    return Compress(width, height, components, pixels, [&coding](jpeg_compress_struct& cinfo) {
        jpeg_set_quality(&cinfo, coding.quality, TRUE);
        if (coding.h_sampling > 0 && coding.v_sampling > 0) {
            cinfo.comp_info[0].h_samp_factor = coding.h_sampling;
            cinfo.comp_info[0].v_samp_factor = coding.v_sampling;
        }
        cinfo.restart_in_rows = coding.restart_rows;
        if (coding.restart_mcus > 0)
            cinfo.restart_interval = static_cast<unsigned>(coding.restart_mcus);
        if (coding.progressive)
            jpeg_simple_progression(&cinfo);
    });
}

namespace {

// Where the marker segment or entropy-coded data starting at at ends: a segment by its length, the data of a scan
// at the first marker other than a stuffed zero or a restart marker.
std::size_t SegmentEnd(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    if (at + 4 > bytes.size() || bytes[at] != 0xFF)
        throw std::runtime_error("no marker at " + std::to_string(at));
    return at + 2 + (static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3]);
}

std::size_t ScanDataEnd(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    for (; at + 1 < bytes.size(); ++at) {
        const std::uint8_t next = bytes[at + 1];
        if (bytes[at] == 0xFF && next != 0 && (next < 0xD0 || next > 0xD7))
            return at;
    }
    throw std::runtime_error("scan data without an end");
}

}  // namespace

std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> bytes, int width, int height) {
    // Marker segments from the start of image up to the frame header (SOF0, SOF1 or SOF2).
    for (std::size_t at = 2; at + 9 < bytes.size(); at = SegmentEnd(bytes, at)) {
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            bytes[at + 5] = static_cast<std::uint8_t>(height >> 8);
            bytes[at + 6] = static_cast<std::uint8_t>(height);
            bytes[at + 7] = static_cast<std::uint8_t>(width >> 8);
            bytes[at + 8] = static_cast<std::uint8_t>(width);
            return bytes;
        }
    }
    throw std::runtime_error("no frame header");
}

std::vector<std::uint8_t> EncodeRepeatedScans(int width, int height, int scans) {
    const auto grey = [](int x, int y, std::uint8_t* out) { out[0] = static_cast<JSAMPLE>(x * 3 + y * 5); };
    const std::vector<std::uint8_t> two_scans = Compress(width, height, 1, grey, [](jpeg_compress_struct& cinfo) {
        // The DC coefficients, then the 63 others in full: a progressive file of two scans.
        static const jpeg_scan_info kScript[2] = {{1, {0}, 0, 0, 0, 0}, {1, {0}, 1, 63, 0, 0}};
        cinfo.scan_info = kScript;
        cinfo.num_scans = 2;
    });

    // The second scan with its Huffman table runs from the end of the first scan's data to the end-of-image
    // marker.
    std::size_t at = 2;
    while (two_scans.at(at + 1) != 0xDA)
        at = SegmentEnd(two_scans, at);
    const std::size_t second = ScanDataEnd(two_scans, SegmentEnd(two_scans, at));
    const std::size_t end = two_scans.size() - 2;
    std::vector<std::uint8_t> bytes(two_scans.begin(), two_scans.begin() + static_cast<std::ptrdiff_t>(second));
    for (int i = 1; i < scans; ++i)
        bytes.insert(bytes.end(), two_scans.begin() + static_cast<std::ptrdiff_t>(second),
                     two_scans.begin() + static_cast<std::ptrdiff_t>(end));
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    return bytes;
}

std::vector<std::uint8_t> ExifPayload(int value, bool big_endian) {
    std::vector<std::uint8_t> bytes = {'E', 'x', 'i', 'f', 0, 0};
    const auto put16 = [&](unsigned v) {
        const std::uint8_t high = static_cast<std::uint8_t>(v >> 8);
        const std::uint8_t low = static_cast<std::uint8_t>(v);
        bytes.insert(bytes.end(), big_endian ? std::initializer_list<std::uint8_t>{high, low}
                                             : std::initializer_list<std::uint8_t>{low, high});
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(big_endian ? v >> 16 : v & 0xFFFF);
        put16(big_endian ? v & 0xFFFF : v >> 16);
    };
    bytes.push_back(big_endian ? 'M' : 'I');
    bytes.push_back(big_endian ? 'M' : 'I');
    put16(42);
    put32(8);  // IFD0 right after the header
    put16(2);
    // Make: ASCII, 6 bytes, after the IFD.
    put16(0x010F);
    put16(2);
    put32(6);
    put32(8 + 2 + 2 * 12 + 4);
    // Orientation: one SHORT in the value field, the rest of it zero.
    put16(0x0112);
    put16(3);
    put32(1);
    put16(static_cast<unsigned>(value));
    put16(0);
    put32(0);  // no IFD1
    bytes.insert(bytes.end(), {'T', 'e', 's', 't', 's', 0});
    return bytes;
}

std::vector<std::uint8_t> ExifDatesPayload(const std::string& date_time, const std::string& original, bool big_endian) {
    std::vector<std::uint8_t> bytes = {'E', 'x', 'i', 'f', 0, 0};
    const auto put16 = [&](unsigned v) {
        const std::uint8_t high = static_cast<std::uint8_t>(v >> 8);
        const std::uint8_t low = static_cast<std::uint8_t>(v);
        bytes.insert(bytes.end(), big_endian ? std::initializer_list<std::uint8_t>{high, low}
                                             : std::initializer_list<std::uint8_t>{low, high});
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(big_endian ? v >> 16 : v & 0xFFFF);
        put16(big_endian ? v & 0xFFFF : v >> 16);
    };
    // IFD0 at 8 with DateTime and the Exif IFD's pointer; the Exif IFD at 38 with DateTimeOriginal; the two
    // texts (20 bytes each, with their zero) at 56 and 76. An empty text leaves its entry out.
    const std::uint32_t ifd0 = 8, exif_ifd = 38, first_text = 56, second_text = 76;
    bytes.push_back(big_endian ? 'M' : 'I');
    bytes.push_back(big_endian ? 'M' : 'I');
    put16(42);
    put32(ifd0);
    put16(2);
    put16(date_time.empty() ? 0x0131 : 0x0132);  // Software in its place, when there is no DateTime
    put16(2);
    put32(20);
    put32(first_text);
    put16(0x8769);
    put16(4);
    put32(1);
    put32(exif_ifd);
    put32(0);
    put16(1);
    put16(original.empty() ? 0x9004 : 0x9003);  // DateTimeDigitized in its place, when there is no original
    put16(2);
    put32(20);
    put32(second_text);
    put32(0);
    for (std::string text : {date_time.empty() ? std::string("Tests") : date_time, original}) {
        text.resize(20, '\0');
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    return bytes;
}

std::vector<std::uint8_t> WithApp1(const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& payload) {
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8 || payload.size() > 65533)
        throw std::runtime_error("not a JPEG, or a payload too long for a segment");
    const std::size_t length = payload.size() + 2;
    std::vector<std::uint8_t> out = {
        0xFF, 0xD8, 0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), bytes.begin() + 2, bytes.end());
    return out;
}

std::vector<std::uint8_t> EncodeFlatJpeg(int width,
                                         int height,
                                         std::uint8_t red,
                                         std::uint8_t green,
                                         std::uint8_t blue,
                                         int quality) {
    return EncodeJpeg(
        width, height, 3,
        [=](int, int, std::uint8_t* out) {
            out[0] = red;
            out[1] = green;
            out[2] = blue;
        },
        quality);
}

}  // namespace testing_support
