// The choice of decoder by a photo's first bytes.
#include "imaging/photo_loader.h"

#include "imaging/heif_loader.h"
#include "imaging/png_loader.h"

PictureType ProbePictureType(platform::FileHandle file) {
    unsigned char bytes[kPictureTypeProbeBytes] = {};
    // Counts the bytes that really came from the file. The rest of the array stays zero, and
    // detection is given count so that this padding is not taken for file content.
    std::uint32_t count = 0;
    // Short reads are gathered: a pipe-like source may give the first bytes in pieces.
    while (count < sizeof bytes) {
        std::uint32_t got = 0;
        // A failed read and the end of the file both just end the gathering; what has arrived is
        // still judged, so a 5-byte file starting FF D8 FF is Jpeg.
        if (!platform::ReadFromFile(file, bytes + count, static_cast<std::uint32_t>(sizeof bytes - count), got) ||
            got == 0)
            break;
        count += got;
    }
    // LoadJpeg and LoadPng read from the current position and would otherwise start behind the
    // signature, so a file that cannot be rewound is Unknown whatever its bytes say.
    if (!platform::SeekFile(file, 0))
        return PictureType::Unknown;
    return DetectPictureType(bytes, count);
}

// Must agree with the switches below: a type added here without a case there would go to the JPEG
// load.
bool IsTakenPictureType(PictureType type) {
    return type == PictureType::Jpeg || type == PictureType::Png || type == PictureType::Heif;
}

bool LoadPhoto(platform::FileHandle file, CRasterImage& raster, bool* warned) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    switch (ProbePictureType(file)) {
        case PictureType::Png:
            // Unreadable and CannotFit both become false here; LoadPhotoFitted hands the result
            // on, so its caller can tell them apart.
            return LoadPng(file, raster, photo::PictureSize::Full, Rotation::Upright, width, height, warned) ==
                   FittedLoad::Loaded;
        case PictureType::Heif:
            return LoadHeif(file, raster, photo::PictureSize::Full, Rotation::Upright, width, height, warned) ==
                   FittedLoad::Loaded;
        default:
            return LoadJpeg(file, raster, warned);
    }
}

FittedLoad LoadPhotoFitted(platform::FileHandle file,
                           CRasterImage& colour,
                           std::int32_t& width,
                           std::int32_t& height,
                           bool* warned,
                           Rotation rotation,
                           handheld::Fit fit) {
    switch (ProbePictureType(file)) {
        case PictureType::Png:
            return LoadPng(file, colour, photo::PictureSize::Fitted, rotation, width, height, warned, fit);
        case PictureType::Heif:
            return LoadHeif(file, colour, photo::PictureSize::Fitted, rotation, width, height, warned, fit);
        default:
            return LoadJpegFitted(file, colour, width, height, warned, rotation, fit);
    }
}
