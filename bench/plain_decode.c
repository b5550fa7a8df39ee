/* plain_decode [--floor] PHOTO.jpg: the yardsticks of a whole tavirel-convert process, as small C programs.
 *
 * Without --floor it decodes every row of the photo with the library's stdio source and every default into one
 * row buffer: what any program that reads the photo's pixels pays. With --floor it skips every row but the last
 * (jpeg_skip_scanlines) and reads that one: a sequential file is still Huffman-decoded block by block, as where a
 * block starts depends on every block before it, but no inverse DCT, upsampling or colour conversion runs; a
 * progressive file is read whole into its coefficient buffers, as it must be before any row comes out. No
 * program that gives a full decode's pixels at some positions of every row group costs less. Exit code 0 when the
 * photo decoded, 1 when it did not. */
#include <stdio.h>
#include <string.h>

#include "plain_jpeg_decode.h"

int main(int argc, char** argv) {
    int floor_only = 0;
    const char* path = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--floor") == 0)
            floor_only = 1;
        else
            path = argv[i];
    }
    if (!path) {
        fputs("usage: plain_decode [--floor] PHOTO.jpg\n", stderr);
        return 2;
    }
    FILE* in = fopen(path, "rb");
    if (!in) {
        perror(path);
        return 1;
    }
    const int decoded = plain_jpeg_decode(in, floor_only) == 0;
    fclose(in);
    return decoded ? 0 : 1;
}
