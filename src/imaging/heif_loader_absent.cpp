// LoadHeif where the program is built without libheif (the Linux tarball's, which carries its libraries inside):
// every HEIF photo is refused with a message that says where one can be read.
#include "imaging/heif_loader.h"

#include "platform/message_presenter.h"

FittedLoad LoadHeif(platform::FileHandle,
                    CRasterImage&,
                    photo::PictureSize,
                    Rotation,
                    std::int32_t&,
                    std::int32_t&,
                    bool* warned,
                    handheld::Fit) {
    if (warned)
        *warned = false;
    platform::ShowErrorMessage(
        "This tavirel-convert reads no HEIF photos; the Debian package and the Windows programs do.",
        "HEIF Library Error");
    return FittedLoad::Unreadable;
}
