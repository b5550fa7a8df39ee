// The JPEG library's whole-picture coefficient buffers on large pages, where the system offers them: a wrapper
// around two methods of its memory manager. Whether this process is one of many decoding at once is set through
// imaging/coefficient_memory.h.
#pragma once

// The library's common decoder fields (jpeglib.h's j_common_ptr points at one).
struct jpeg_common_struct;

namespace coefficient_memory {

// Has the memory manager of cinfo (just created, before jpeg_read_header) ask the system for large pages for
// the whole-picture coefficient buffers a progressive photo is read into (55 MB at 3840 x 2400), as they are
// set up: every 4 KiB of them would otherwise cost a page fault of its own on first touch, about a third of
// the time a large progressive photo takes, and with large pages a five-hundredth of those faults. Linux only
// (madvise with MADV_HUGEPAGE, which the system may ignore); elsewhere it does nothing. The library's own
// functions do all the work; the pixels are the same either way.
void UseLargePages(jpeg_common_struct* cinfo);

// Asks for large pages for the whole 2 MB pages inside the bytes at start, not yet touched, as UseLargePages does
// for the library's buffers (and where it would): for the coefficients the streaming load keeps itself.
void AdviseLargePages(void* start, unsigned long long bytes);

}  // namespace coefficient_memory
