// The JPEG library's whole-picture coefficient buffers on large pages, where the system offers them.
#pragma once

// The library's common decoder fields (jpeglib.h's j_common_ptr points at one), declared here so that callers
// of SetOneOfMany need no JPEG headers.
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

// Whether this process is one of many that decode at once (a batch's worker processes) rather than alone, the
// default. One of many, it asks for no large pages: many processes that all fault in their first large pages at
// once wait for one another in the kernel more than they gain. And the streaming load keeps only the sampled
// blocks of more progressive photos (kept_coefficients.cpp), as fresh pages and memory traffic cost more then
// than the work of keeping them apart.
void SetOneOfMany(bool one_of_many);
bool IsOneOfMany();

}  // namespace coefficient_memory
