// How the streaming load uses memory for a progressive photo's coefficients: one setting, whether this process
// is one of many decoding at once. The large-page wrapper itself is jpeg_internals/large_pages.h.
#pragma once

namespace coefficient_memory {

// Whether this process is one of many that decode at once (a batch's worker processes) rather than alone, the
// default. One of many, it asks for no large pages: many processes that all fault in their first large pages at
// once wait for one another in the kernel more than they gain. And the streaming load keeps only the sampled
// blocks of more progressive photos (jpeg_internals/kept_coefficients.cpp), as fresh pages and memory traffic cost
// more then than the work of keeping them apart.
void SetOneOfMany(bool one_of_many);
bool IsOneOfMany();

}  // namespace coefficient_memory
