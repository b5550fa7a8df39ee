// The date and time a photo was taken, as its Exif segment gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/file_handle.h"

namespace exif {

// DateTimeOriginal of the Exif IFD, else DateTime of IFD0, in the payload of an APP1 segment ("Exif", two zero
// bytes, a TIFF header of either byte order), written "2026-07-14_10.22.31". Empty when neither is there as an
// ASCII value of the form "YYYY:MM:DD HH:MM:SS" with digits in place. Never reads outside the payload.
std::string ReadDateTaken(const std::uint8_t* payload, std::size_t length);

// The same from a JPEG file open for reading, from its start: the segments before the first scan are walked (at
// most 64 of them) until an Exif APP1 segment is found. The position afterwards is anywhere.
std::string ReadDateTaken(platform::FileHandle file);

}  // namespace exif
