/*
 * Tells a picture's format by comparing its leading bytes with fixed signatures, and words the
 * result for messages. DetectPictureType tries the signatures in turn and returns at the first
 * match, leaving the ISO media brands to IsoMediaType as the last resort. Each comparison is
 * preceded by a check against count, so a short buffer gives no match instead of a read past its
 * end. Nothing is kept between calls.
 */
#include "imaging/picture_type.h"

#include <cstring>

namespace {

// length is passed in because the TIFF signatures contain a zero byte, at which strlen would stop.
// With an offset the bytes before it count too: "WEBP" at 8 needs 12 bytes.
bool StartsWith(const unsigned char* bytes,
                std::size_t count,
                const char* signature,
                std::size_t length,
                std::size_t offset = 0) {
    return count >= offset + length && std::memcmp(bytes + offset, signature, length) == 0;
}

// The ISO base media file's major brand, at bytes 8 to 11 after the "ftyp" box type at 4 to 7.
PictureType IsoMediaType(const unsigned char* bytes, std::size_t count) {
    // The brand is compared with memcmp directly, so all of bytes 8 to 11 must be present first.
    if (!StartsWith(bytes, count, "ftyp", 4, 4) || count < 12)
        return PictureType::Unknown;
    static const char* const kHeifBrands[] = {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"};
    for (const char* brand : kHeifBrands)
        if (std::memcmp(bytes + 8, brand, 4) == 0)
            return PictureType::Heif;
    if (std::memcmp(bytes + 8, "avif", 4) == 0 || std::memcmp(bytes + 8, "avis", 4) == 0)
        return PictureType::Avif;
    return PictureType::Unknown;
}

}  // namespace

PictureType DetectPictureType(const unsigned char* bytes, std::size_t count) {
    if (StartsWith(bytes, count, "\xFF\xD8\xFF", 3))
        return PictureType::Jpeg;
    if (StartsWith(bytes, count, "\x89PNG\r\n\x1A\n", 8))
        return PictureType::Png;
    if (StartsWith(bytes, count, "GIF87a", 6) || StartsWith(bytes, count, "GIF89a", 6))
        return PictureType::Gif;
    // Two letters are weak evidence, so the file must also have room for the 14-byte BMP file
    // header; "BM" and five more bytes end as Unknown.
    if (StartsWith(bytes, count, "BM", 2) && count >= 14)
        return PictureType::Bmp;
    if (StartsWith(bytes, count, "II*\0", 4) || StartsWith(bytes, count, "MM\0*", 4))
        return PictureType::Tiff;
    // RIFF also wraps WAV and AVI, so the form type at byte 8 decides; the size field at 4 to 7 is
    // ignored.
    if (StartsWith(bytes, count, "RIFF", 4) && StartsWith(bytes, count, "WEBP", 4, 8))
        return PictureType::WebP;
    return IsoMediaType(bytes, count);
}

const char* PictureTypeName(PictureType type) {
    switch (type) {
        case PictureType::Jpeg:
            return "JPEG";
        case PictureType::Png:
            return "PNG";
        case PictureType::Gif:
            return "GIF";
        case PictureType::Bmp:
            return "BMP";
        case PictureType::Tiff:
            return "TIFF";
        case PictureType::WebP:
            return "WebP";
        case PictureType::Heif:
            return "HEIF";
        case PictureType::Avif:
            return "AVIF";
        case PictureType::Unknown:
            break;
    }
    return "";
}

std::string NotJpegMessage(const std::string& name, PictureType type) {
    // Jpeg takes the plain wording too, as the other would read "is a JPEG picture, not a JPEG".
    if (type == PictureType::Unknown || type == PictureType::Jpeg)
        return name + " is not a JPEG picture";
    return name + " is a " + PictureTypeName(type) + " picture, not a JPEG";
}
