/* The yardstick every benchmark holds a JPEG load to: the library decoding a photo with its own stdio source and
 * every default, each row into one row buffer. One loop for all of them, so that their figures measure the same
 * thing. */
#ifndef TAVIREL_BENCH_PLAIN_JPEG_DECODE_H
#define TAVIREL_BENCH_PLAIN_JPEG_DECODE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes the JPEG that in reads from its current position, every row into one row buffer. With last_row_only it
 * skips every row but the last (jpeg_skip_scanlines) and reads that one: the floor under any decode that gives a
 * full decode's pixels at some positions of every row group. The library's standard error handler stays in place,
 * so a photo it cannot read ends the process with the library's message. Returns 0 when the photo was decoded,
 * -1 when the row buffer could not be had. in stays open: it is the caller's. */
int plain_jpeg_decode(FILE* in, int last_row_only);

#ifdef __cplusplus
}
#endif

#endif
