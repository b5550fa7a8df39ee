// LoadJpeg: decodes one JPEG file into a 32-bit raster at full size.
#pragma once

#include "imaging/raster_image.h"
#include "platform/file_handle.h"

// Decodes the JPEG read from file (an open handle, read from its current position) into raster, which must be
// empty. Pixels come out blue, green, red, spare. True when the whole picture was decoded. The library's fatal
// errors and the first warning of a decode are shown through the message presenter with the caption
// "JPEG Library Error"; every other failure is silent and the caller shows its own message.
bool LoadJpeg(platform::FileHandle file, CRasterImage& raster);
