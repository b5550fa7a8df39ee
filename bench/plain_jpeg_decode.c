/*
 * Runs one libjpeg decompression from header to finish, overwriting a single heap row, so no
 * pixels outlive the call.
 */
#include "plain_jpeg_decode.h"

#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

int plain_jpeg_decode(FILE* in, int last_row_only) {
    struct jpeg_decompress_struct cinfo;
    struct jpeg_error_mgr error;
    memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, in);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    /* The output sizes are final only after jpeg_start_decompress. */
    JSAMPLE* row = malloc((size_t)cinfo.output_width * (size_t)cinfo.output_components);
    if (!row) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    JSAMPROW rows[1] = {row};
    if (last_row_only && cinfo.output_height > 1)
        jpeg_skip_scanlines(&cinfo, cinfo.output_height - 1);
    /* Skipping advances output_scanline too: at height 720 it stands at 719, leaving one read.
       jpeg_finish_decompress raises an error if rows remain. */
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, rows, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    free(row);
    return 0;
}
