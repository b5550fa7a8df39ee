// LoadPhoto: the window's one way from a photo file to its working pictures, with every message the load has for
// the person gathered into its result instead of shown on the way.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/handheld_picture.h"
#include "imaging/picture_type.h"

struct PhotoLoad {
    enum class Outcome {
        Loaded,
        CannotOpen,  // the file cannot be opened for reading
        NotJpeg,     // its first bytes are not a JPEG's, PNG's or HEIF's; message names its type where they tell one
        Unreadable,  // the decoder refused it; message is the library's reason, when it gave one
        CannotFit,   // it decodes but cannot be fitted to the handheld's box, or there is no memory for it
    };
    Outcome outcome = Outcome::CannotOpen;
    // NotJpeg and Unreadable: what went wrong; Loaded: the library's warning, when it warned (a damaged or cut
    // file read as far as it goes), else empty.
    std::string message;
    PictureType type = PictureType::Unknown;  // what the first bytes tell, once they were read
    std::int32_t width = 0;                   // the photo's size, upright, once its header was read
    std::int32_t height = 0;
};

// Opens the photo at path (UTF-8; at most CFilePath's 255 characters) for reading, unshared, tells its type by its
// first bytes, decodes it straight into picture's fitted colour picture (the sampled streaming load: no
// full-size picture is made) and converts it with picture's settings. display_name names the file in messages.
// The decoding library's own messages (JPEG, PNG, HEIF) go into the result; every other message is shown as usual.
PhotoLoad LoadPhoto(const std::string& path, const std::string& display_name, CHandheldPicture& picture);
