// The command line of tavirel-convert, read into settings before any photo is touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/conduit_command.h"
#include "imaging/whole_picture.h"

struct ConvertOptions {
    std::vector<std::string> photos;
    std::string output;                       // -o: the one output file
    std::string output_dir;                   // -d: folder for every output file
    bool sixteen_levels = false;              // --levels 16
    std::int32_t contrast = 127;              // 0..255
    std::int32_t brightness = 127;            // 0..255
    std::int32_t pan = 0;                     // position along the long side, checked per photo
    bool pan_center = true;                   // --pan center, and the default; --pan N clears it
    handheld::Fit fit = handheld::Fit::Crop;  // --fit crop|whole
    std::optional<std::string> title;         // absent: the photo's own file name (UTF-8, as is the note)
    std::string note;                         // line feeds between lines; at most 255 bytes once converted
    std::string charset;    // --charset: the handheld's character set (an iconv name); empty: the default
    std::string note_file;  // --note-file: the file the note was read from
    std::string preview;    // --preview: PNG path (one photo), or a folder for NAME.png of each photo
    std::vector<std::string> photo_refusals;  // one for each photo once expanded: why its argument gave none
    bool quiet = false;
    bool strict = false;                      // --strict: a warning of the JPEG library fails the photo
    bool no_rotate = false;                   // --no-rotate: the stored picture, whatever its Exif Orientation says
    std::int32_t jobs = 0;                    // -j: photos converted at once; 0 for the number of processors
    bool list_users = false;                  // --list-users: print the desktop users and stop
    std::optional<std::string> hotsync_user;  // --hotsync: queue every converted photo for this user
    ConduitAction conduit_action = ConduitAction::None;  // --install-conduit, --remove-conduit: that, and stop
    bool pan_given = false;                              // --pan was given (the photo of the day is centred otherwise)
    bool photo_of_the_day = false;                       // --photo-of-the-day: the day's two files into -d SITE
    std::string date;                                    // --date YYYY-MM-DD for the photo of the day; empty for today
    std::optional<std::string> photo_source;             // --photo-source: the conduit's photo source to store
};

enum class ParseOutcome { Convert, Help, Version, Error };

// Reads args (without the program name) into options. Error comes with a one-line reason naming the option and
// what it accepts; Help and Version stop reading where they stand. A --note-file is read here (as UTF-8, a byte
// order mark at its start left out); the note's length is checked once it is converted (RunConvert).
ParseOutcome ParseConvertOptions(const std::vector<std::string>& args, ConvertOptions& options, std::string& error);

// Why the argument photo i stands for gave no photo (ExpandPhotos); empty for a photo.
const std::string& RefusalOf(const ConvertOptions& options, std::size_t i);

// Whether --preview names a folder for a preview of each photo: an existing folder, or a name ending in '/' (or,
// on Windows, '\').
bool IsPreviewFolder(const std::string& preview);

// The checks of how many photos -o and --preview take, on the photos as given and again once the wildcards and
// folders among them are expanded; false with the reason.
bool CheckPhotoCount(const ConvertOptions& options, std::string& error);

// The usage text printed by --help, made from the option table.
const std::string& ConvertUsage();
