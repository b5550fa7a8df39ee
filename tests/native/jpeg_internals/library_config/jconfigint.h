// What the layout test needs of the library's build-time configuration header, which only its own build makes:
// jdhuff.h picks its bit buffer's type by the size of size_t.
#pragma once

#define SIZEOF_SIZE_T __SIZEOF_SIZE_T__
#define INLINE inline
#define FALLTHROUGH
