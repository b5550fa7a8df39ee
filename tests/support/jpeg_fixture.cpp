#include "support/jpeg_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace testing_support {

std::vector<std::uint8_t> EncodeJpeg(int width,
                                     int height,
                                     int components,
                                     const PixelSource& pixels,
                                     const JpegCoding& coding) {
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
    jpeg_set_quality(&cinfo, coding.quality, TRUE);
    if (coding.h_sampling > 0 && coding.v_sampling > 0) {
        cinfo.comp_info[0].h_samp_factor = coding.h_sampling;
        cinfo.comp_info[0].v_samp_factor = coding.v_sampling;
    }
    cinfo.restart_in_rows = coding.restart_rows;
    if (coding.progressive)
        jpeg_simple_progression(&cinfo);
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
