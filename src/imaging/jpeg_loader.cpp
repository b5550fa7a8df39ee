// LoadJpeg and LoadJpegFitted: the two loads over the decoder both set up (jpeg_decoder.cpp). LoadJpeg decodes
// every row into the full raster, turned upright as it lands (upright_copy.cpp); LoadJpegFitted decodes the rows
// its sampling reads, through the raw-data path (raw_decode.cpp) or the library's rows, with the block hooks of
// jpeg_internals/ where they are built in, and reads the rest of the file as the full decode does, so that both
// accept, refuse and warn alike. docs/streaming-load.md tells which photos take which path.
//
// Each function here that calls into the library sets the decoder's recovery point itself. Their frames hold
// nothing with a destructor, so the longjmp out of the library skips no C++ clean-up; every object that must be
// freed (the decompression object, the row buffer) lives in LoadJpeg's or LoadJpegFitted's frame, which no
// longjmp crosses.
#include "imaging/jpeg_loader.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "imaging/exif_orientation.h"
#include "imaging/handheld_conversion.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/memory_block.h"
#include "imaging/raw_decode.h"
#include "imaging/sampling.h"
#include "imaging/upright_copy.h"
#include "jpeg_internals/block_skipping.h"

namespace {

using jpeg_decoder::Decoder;
using jpeg_decoder::DecoderCleanup;
using jpeg_decoder::PrepareDecoder;
using jpeg_decoder::ReadHeader;
using upright_copy::BatchRows;

// Decodes every row straight into the raster: the library's extended colour space gives the raster's own byte
// order (blue, green, red, spare), from grey files too, with the same values as its RGB output, so no second
// pass over the pixels is needed. The spare byte, which nothing reads before the grey step overwrites it, comes
// out 255. A photo mirrored top to bottom has its rows decoded into the upright ones from the bottom up, one
// mirrored left to right has each row reversed where it lands, and one whose sides are swapped is decoded a batch
// of rows at a time into batch (BatchRows rows of the stored width) and put down the upright columns: the more
// rows a batch, the more of each upright row is written at once.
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
                upright_copy::ReverseRow(rows[i], cinfo.output_width);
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
        upright_copy::PutBatch(batch, row_bytes, cinfo.output_width, count,
                               origin + static_cast<std::ptrdiff_t>(first) * row_step, column_step, row_step);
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
bool DecodeSampledRows(Decoder& decoder,
                       JSAMPLE* row_buffer,
                       CRasterImage& colour,
                       exif::Orientation orientation,
                       bool own_huffman,
                       bool& met_fill_bytes) {
    if (setjmp(decoder.error.recovery))
        return false;
    jpeg_decompress_struct& cinfo = decoder.cinfo;
    // The library's extended colour space gives the raster's byte order directly, from grey files too.
    cinfo.out_color_space = JCS_EXT_BGRX;
    // 4:4:4, 4:2:2 and 4:2:0 files come as raw data, upsampled and converted here for the sampled pixels alone.
    const bool raw = sampled_decode::RequestRawData(&cinfo);
    // A file of several scans has them read here, keeping the coefficients of the sampled blocks alone.
    const bool buffered = jpeg_internals::RequestBufferedScans(&cinfo);
    jpeg_start_decompress(&cinfo);
    // Refuse any other output rather than let the library write past the row buffer.
    if (cinfo.output_width != cinfo.image_width || cinfo.output_height != cinfo.image_height ||
        cinfo.output_components != 4)
        return false;
    const sampled_decode::Sampling sampling =
        sampled_decode::SampleUpright(colour, static_cast<std::int32_t>(cinfo.output_width),
                                      static_cast<std::int32_t>(cinfo.output_height), orientation);
    if (buffered && !jpeg_internals::ReadAllScans(&cinfo, sampling))
        return false;
    jpeg_internals::SkipUnsampledBlocks(&cinfo, sampling);
    // Where huffman_decode stands in for the library, fill bytes inside the image data make the library's own
    // output depend on its buffer's filling (jpeg_internals::LeaveHuffmanDecodingToTheLibrary): the hooks look for
    // them, and where they are met the photo is read again without it.
    if (!own_huffman)
        jpeg_internals::LeaveHuffmanDecodingToTheLibrary(&cinfo);
    const auto finish = [&] {
        // Asked before the library frees the hooks' state with the image.
        met_fill_bytes = jpeg_internals::MetFillBytes(&cinfo);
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
    // Skipping every row left at once ends the decode without reading their data: the library then takes the
    // image as ended and never reads what follows it, where the full decode meets a damaged end's warnings, a
    // second scan or an unknown marker, and refuses what it must. So all but the last are skipped (their data is
    // still read) and that one read, and jpeg_finish_decompress reads on to the end of the image as it does for
    // LoadJpeg. A file of several scans has been read to its end already.
    if (!buffered && cinfo.output_scanline < cinfo.output_height) {
        skip_to(cinfo.output_height - 1);
        jpeg_read_scanlines(&cinfo, buffer_rows, 1);
    }
    if (cinfo.output_scanline < cinfo.output_height)
        jpeg_skip_scanlines(&cinfo, cinfo.output_height - cinfo.output_scanline);
    finish();
    return true;
}

constexpr JDIMENSION kLargestSide = 32767;  // a raster's sides are 16-bit signed

}  // namespace

namespace {

// One reading of the photo for LoadJpegFitted, with huffman_decode where own_huffman. Where fill bytes turn up in
// the image data of such a reading, its messages are dropped and read_again is set: the photo must be read again
// without it. Every other reading shows its messages.
FittedLoad LoadFittedOnce(platform::FileHandle file,
                          CRasterImage& colour,
                          std::int32_t& width,
                          std::int32_t& height,
                          bool* warned,
                          Rotation rotation,
                          handheld::Fit fit,
                          bool own_huffman,
                          bool& read_again) {
    read_again = false;
    if (warned)
        *warned = false;
    Decoder decoder{};
    PrepareDecoder(decoder);
    DecoderCleanup cleanup(decoder);
    HoldMessages(decoder);
    bool met_fill_bytes = false;
    const auto load = [&]() -> FittedLoad {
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

        const handheld::FittedSize size = handheld::FitSizeFor(fit, width, height);
        if (size.width > static_cast<std::int32_t>(kLargestSide) ||
            size.height > static_cast<std::int32_t>(kLargestSide) ||
            !colour.Create(static_cast<std::int16_t>(size.width), static_cast<std::int16_t>(size.height), 32)) {
            colour.Release();
            return FittedLoad::CannotFit;
        }
        CMemoryBlock row_buffer(4 * decoder.cinfo.image_width);
        if (!row_buffer.IsAllocated()) {
            colour.Release();
            return FittedLoad::CannotFit;
        }
        if (!DecodeSampledRows(decoder, row_buffer.Lock(), colour, orientation, own_huffman, met_fill_bytes)) {
            colour.Release();
            return FittedLoad::Unreadable;
        }
        if (warned)
            *warned = decoder.error.pub.num_warnings > 0;
        return FittedLoad::Loaded;
    };
    const FittedLoad result = load();
    // A decode that ended in a library error has its state still: the image is freed only by a finished decode.
    read_again = own_huffman && (met_fill_bytes || (result == FittedLoad::Unreadable && decoder.cinfo.src &&
                                                    jpeg_internals::MetFillBytes(&decoder.cinfo)));
    if (!read_again)
        ShowHeldMessages(decoder);
    return result;
}

}  // namespace

FittedLoad LoadJpegFitted(platform::FileHandle file,
                          CRasterImage& colour,
                          std::int32_t& width,
                          std::int32_t& height,
                          bool* warned,
                          Rotation rotation,
                          handheld::Fit fit) {
    bool read_again = false;
    const FittedLoad load = LoadFittedOnce(file, colour, width, height, warned, rotation, fit, true, read_again);
    if (!read_again)
        return load;
    if (!platform::SeekFile(file, 0)) {
        colour.Release();
        return FittedLoad::Unreadable;
    }
    return LoadFittedOnce(file, colour, width, height, warned, rotation, fit, false, read_again);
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
