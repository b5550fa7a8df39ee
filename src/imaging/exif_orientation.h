// The Orientation tag of a photo's Exif segment, and what each of its values asks of the stored picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace exif {

// The Orientation values 1 to 8: how the stored rows and columns are turned to stand upright.
enum class Orientation : std::uint8_t {
    Upright = 1,       // as stored
    MirrorHorizontal,  // left and right swapped
    Rotate180,
    MirrorVertical,      // top and bottom swapped
    Transpose,           // mirrored about the top-left to bottom-right diagonal
    Rotate90Clockwise,   // the stored picture is turned 90 degrees clockwise to stand upright
    Transverse,          // mirrored about the other diagonal
    Rotate270Clockwise,  // turned 270 degrees clockwise (90 counter-clockwise)
};

// The Orientation of IFD0 in the payload of an APP1 segment (length bytes after the marker's length field, which
// must start with "Exif" and two zero bytes, then a TIFF header of either byte order). Never reads outside the
// payload. Upright for anything else: another APP1, a damaged or cut header, an IFD0 or a tag that does not fit,
// an Orientation of another type or count than one SHORT, or a value outside 1 to 8. Only IFD0 is read, so no
// chain of IFDs is followed.
Orientation ReadOrientation(const std::uint8_t* payload, std::size_t length);

// Whether the upright picture's width is the stored height (values 5 to 8).
constexpr bool SwapsSides(Orientation o) {
    return o >= Orientation::Transpose;
}
// Whether the stored rows run against the upright axis that shows them (bottom to top, or right to left when the
// sides are swapped): values 3, 4, 6 and 7.
constexpr bool ReversesRows(Orientation o) {
    return o == Orientation::Rotate180 || o == Orientation::MirrorVertical || o == Orientation::Rotate90Clockwise ||
           o == Orientation::Transverse;
}
// Whether the stored columns run against the upright axis that shows them: values 2, 3, 7 and 8.
constexpr bool ReversesColumns(Orientation o) {
    return o == Orientation::MirrorHorizontal || o == Orientation::Rotate180 || o == Orientation::Transverse ||
           o == Orientation::Rotate270Clockwise;
}

}  // namespace exif
