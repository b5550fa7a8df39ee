// What kind of picture a file holds, told by its first bytes rather than by its name.
#pragma once

#include <cstddef>
#include <string>

enum class PictureType { Unknown, Jpeg, Png, Gif, Bmp, Tiff, WebP, Heif, Avif };

// The number of leading bytes DetectPictureType looks at; fewer is fine (a short file is Unknown or what its
// bytes already tell).
constexpr std::size_t kPictureTypeProbeBytes = 16;

// The type whose signature the first count bytes carry: JPEG (FF D8 FF), PNG, GIF, BMP ("BM"), TIFF (either byte
// order), WebP (RIFF....WEBP), and the ISO media files by their "ftyp" brand (HEIF/HEIC brands, AVIF). Unknown
// for anything else, an empty file included.
PictureType DetectPictureType(const unsigned char* bytes, std::size_t count);

// The type's everyday name: "JPEG", "PNG", "GIF", "BMP", "TIFF", "WebP", "HEIF", "AVIF"; empty for Unknown.
const char* PictureTypeName(PictureType type);

// The one message for a file under a JPEG name that holds no JPEG: "NAME is a PNG picture, not a JPEG" when its
// bytes tell a known type, "NAME is not a JPEG picture" otherwise. name is shown as given (UTF-8).
std::string NotJpegMessage(const std::string& name, PictureType type);
