// Argument reading for tavirel-convert.
#include "cli/convert_options.h"

#include <array>

#include "cli/photo_of_the_day.h"
#include "handheld_file/image_file_layout.h"
#include "platform/file_handle.h"

const char* const kConvertUsage =
    "tavirel-convert [options] PHOTO.jpg...\n"
    "  -o, --output FILE        output file (one photo only); default PHOTO.prc beside it\n"
    "  -d, --output-dir DIR     write each PHOTO.prc into DIR\n"
    "  --levels 4|16            grey levels (default 4)\n"
    "  --contrast 0..255        default 127\n"
    "  --brightness 0..255      default 127\n"
    "  --pan N|center           the window's position along the long side, 0 to L-160 (L: the converted\n"
    "                           picture's long side), as the Image page's scroll bar gives it, so a landscape\n"
    "                           offset is rounded down to even; center is (L-160)/2; default 0\n"
    "  --title TEXT             default: the file name without folder and extension, lower-cased, with what the\n"
    "                           handheld's character set cannot hold made '_'; cut to 31 bytes in that set\n"
    "  --note TEXT              the note (line feeds kept), at most 255 bytes in the handheld's character set\n"
    "  --note-file FILE         the note from a UTF-8 file (CR LF becomes LF)\n"
    "  --charset NAME           the handheld's single-byte character set, an iconv name (default WINDOWS-1252;\n"
    "                           Windows: always the system's ANSI code page); a --title or note character it\n"
    "                           cannot hold is an error\n"
    "  --preview FILE.png       the 160 x 160 picture exactly as the handheld shows it\n"
    "  --no-rotate              keep the stored picture: do not turn it upright by its EXIF orientation\n"
    "  -q, --quiet              no progress lines (warnings and errors still go to standard error)\n"
    "  --strict                 a warning of the JPEG library (a cut or damaged file) fails that photo:\n"
    "                           nothing is written for it\n"
    "  -j, --jobs N             convert N photos at a time, 1 to 64 (default: the number of processors);\n"
    "                           the lines and the files are those of -j 1\n"
    "  --list-users             list the desktop's HotSync users, INDEX ID NAME INSTALL FOLDER (Windows)\n"
    "  --hotsync USER           queue each photo for USER's next HotSync (a name as listed, or an index;\n"
    "                           Windows); with -o or -d the file is also kept there\n"
    "  --install-conduit        register the photo-of-the-day conduit with the desktop sync software's\n"
    "                           Conduit Manager and write Hesperin.dll into its folder (Windows)\n"
    "  --remove-conduit         remove that registration; Hesperin.dll stays (Windows)\n"
    "  --photo-source SOURCE    where the conduit takes the photo of the day from: a folder, an http:// or\n"
    "                           https:// address, or \"\" for the built-in one; alone or with\n"
    "                           --install-conduit (Windows)\n"
    "  --photo-of-the-day       write the day's photo as SITE/photo_sc/DIZA_04.PRC and DIZA_16.PRC (with\n"
    "                           -d SITE): photo number (days since 1970-01-01) modulo the photos given,\n"
    "                           in their order (a folder: its JPEG files by name); centred unless --pan\n"
    "                           is given\n"
    "  --date YYYY-MM-DD        the day for --photo-of-the-day (default: today's local date)\n"
    "  -h, --help, --version\n";

namespace {

constexpr std::int32_t kMostJobs = 64;

// A whole decimal number of at most nine digits (no sign, no blanks); false for anything else.
bool ParseNumber(const std::string& text, std::int32_t& value) {
    if (text.empty() || text.size() > 9)
        return false;
    std::int32_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    value = result;
    return true;
}

bool ParseByte(const std::string& option, const std::string& text, std::int32_t& value, std::string& error) {
    if (ParseNumber(text, value) && value <= 255)
        return true;
    error = option + " must be a whole number from 0 to 255, not '" + text + "'";
    return false;
}

// A note file is small by nature. 255 characters of a single-byte set take at most three bytes each in UTF-8, and
// a CR before each; a larger file cannot shrink to a note of 255 bytes.
bool ReadNoteFile(const std::string& path, std::string& note, std::string& error) {
    constexpr std::uint64_t kLargestNoteFile = 4 * image_file::kNoteMaxLength + 3;
    platform::FileRefusal refusal = platform::FileRefusal::None;
    platform::ScopedFile file(platform::OpenRegularFileForReading(path.c_str(), refusal));
    if (refusal != platform::FileRefusal::None) {
        error = "--note-file \"" + path + "\" " +
                (refusal == platform::FileRefusal::Folder ? "is a folder" : "is not a regular file");
        return false;
    }
    std::uint64_t size = 0;
    if (!file.IsOpen() || !platform::GetFileSize(file.Get(), size)) {
        error = "--note-file cannot read \"" + path + "\": " + platform::LastErrorText();
        return false;
    }
    if (size > kLargestNoteFile) {
        error = "--note-file holds at most 255 bytes, \"" + path + "\" has " + std::to_string(size);
        return false;
    }
    std::array<char, kLargestNoteFile> bytes{};
    std::uint32_t got = 0;
    if (!platform::ReadFromFile(file.Get(), bytes.data(), static_cast<std::uint32_t>(size), got)) {
        error = "--note-file cannot read \"" + path + "\": " + platform::LastErrorText();
        return false;
    }
    note.clear();
    const bool byteOrderMark = got >= 3 && std::string(bytes.data(), 3) == "\xEF\xBB\xBF";
    for (std::uint32_t i = byteOrderMark ? 3 : 0; i < got; ++i) {
        if (bytes[i] == '\r' && i + 1 < got && bytes[i + 1] == '\n')
            continue;
        note.push_back(bytes[i]);
    }
    return true;
}

}  // namespace

ParseOutcome ParseConvertOptions(const std::vector<std::string>& args, ConvertOptions& options, std::string& error) {
    bool have_note = false;
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        if (options_end || option.empty() || option[0] != '-' || option == "-") {
            options.photos.push_back(option);
            continue;
        }
        if (option == "--") {
            options_end = true;
            continue;
        }
        if (option == "-h" || option == "--help")
            return ParseOutcome::Help;
        if (option == "--version")
            return ParseOutcome::Version;
        if (option == "-q" || option == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (option == "--strict") {
            options.strict = true;
            continue;
        }
        if (option == "--no-rotate") {
            options.no_rotate = true;
            continue;
        }
        if (option == "--list-users") {
            options.list_users = true;
            continue;
        }
        if (option == "--photo-of-the-day") {
            options.photo_of_the_day = true;
            continue;
        }
        if (option == "--install-conduit" || option == "--remove-conduit") {
            const ConduitAction action = option == "--install-conduit" ? ConduitAction::Install : ConduitAction::Remove;
            if (options.conduit_action != ConduitAction::None && options.conduit_action != action) {
                error = "--install-conduit and --remove-conduit cannot be used together";
                return ParseOutcome::Error;
            }
            options.conduit_action = action;
            continue;
        }

        // Every other option takes a value, after it or joined with '=' to a long name.
        std::optional<std::string> value;
        if (const std::size_t equals = option.find('='); option.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = option.substr(equals + 1);
            option.resize(equals);
        }
        static const std::array<const char*, 15> kValued = {
            "-o",      "--output", "-d",          "--output-dir", "--levels",  "--contrast", "--pan",    "--title",
            "--note", "--note-file", "--brightness", "--hotsync", "-j", "--jobs", "--charset"};
        bool known = option == "--preview" || option == "--date" || option == "--photo-source";
        for (const char* name : kValued)
            known = known || option == name;
        if (!known) {
            error = "unknown option '" + args[i] + "' (see --help)";
            return ParseOutcome::Error;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                error = "option '" + option + "' needs a value";
                return ParseOutcome::Error;
            }
            value = args[++i];
        }
        if (value->empty() && option != "--title" && option != "--note" && option != "--photo-source") {
            error = "option '" + option + "' needs a value";
            return ParseOutcome::Error;
        }

        if (option == "-o" || option == "--output") {
            options.output = *value;
        } else if (option == "-d" || option == "--output-dir") {
            options.output_dir = *value;
        } else if (option == "--levels") {
            if (*value != "4" && *value != "16") {
                error = "--levels must be 4 or 16, not '" + *value + "'";
                return ParseOutcome::Error;
            }
            options.sixteen_levels = *value == "16";
        } else if (option == "--contrast") {
            if (!ParseByte(option, *value, options.contrast, error))
                return ParseOutcome::Error;
        } else if (option == "--brightness") {
            if (!ParseByte(option, *value, options.brightness, error))
                return ParseOutcome::Error;
        } else if (option == "--pan") {
            options.pan_given = true;
            options.pan_center = *value == "center";
            if (!options.pan_center && !ParseNumber(*value, options.pan)) {
                error = "--pan must be 'center' or a whole number from 0 to the photo's long side minus 160, not '" +
                        *value + "'";
                return ParseOutcome::Error;
            }
        } else if (option == "-j" || option == "--jobs") {
            if (!ParseNumber(*value, options.jobs) || options.jobs < 1 || options.jobs > kMostJobs) {
                error = option + " must be a whole number from 1 to 64, not '" + *value + "'";
                return ParseOutcome::Error;
            }
        } else if (option == "--date") {
            options.date = *value;
        } else if (option == "--photo-source") {
            options.photo_source = *value;
        } else if (option == "--hotsync") {
            options.hotsync_user = *value;
        } else if (option == "--charset") {
            options.charset = *value;
        } else if (option == "--title") {
            options.title = *value;
        } else if (option == "--note" || option == "--note-file") {
            if (have_note) {
                error = "give the note once, with --note or --note-file";
                return ParseOutcome::Error;
            }
            have_note = true;
            if (option == "--note") {
                options.note = *value;
            } else if (!ReadNoteFile(*value, options.note, error)) {
                return ParseOutcome::Error;
            } else {
                options.note_file = *value;
            }
        } else {
            options.preview = *value;
        }
    }

    if (options.photo_of_the_day)
        return CheckPhotoOfTheDayOptions(options, error) ? ParseOutcome::Convert : ParseOutcome::Error;
    if (!options.date.empty()) {
        error = "--date only goes with --photo-of-the-day";
        return ParseOutcome::Error;
    }
    if (options.photo_source) {
        if (!options.photos.empty() || options.hotsync_user || options.list_users ||
            options.conduit_action == ConduitAction::Remove) {
            error = "--photo-source only stores the conduit's photo source; give it alone or with --install-conduit";
            return ParseOutcome::Error;
        }
        return ParseOutcome::Convert;
    }
    if (options.conduit_action != ConduitAction::None) {
        if (!options.photos.empty() || options.hotsync_user || options.list_users) {
            error = std::string(options.conduit_action == ConduitAction::Install ? "--install-conduit"
                                                                                 : "--remove-conduit") +
                    " only changes the conduit's registration; give it alone";
            return ParseOutcome::Error;
        }
        return ParseOutcome::Convert;
    }
    if (options.list_users) {
        if (!options.photos.empty() || options.hotsync_user) {
            error = "--list-users only lists the desktop users; give it alone";
            return ParseOutcome::Error;
        }
        return ParseOutcome::Convert;
    }
    if (options.photos.empty()) {
        error = "no photo given (see --help)";
        return ParseOutcome::Error;
    }
    if (!options.output.empty() && !options.output_dir.empty()) {
        error = "-o/--output and -d/--output-dir cannot be used together";
        return ParseOutcome::Error;
    }
    if (!options.output.empty() && options.photos.size() > 1) {
        error = "-o/--output takes one photo only, " + std::to_string(options.photos.size()) + " given";
        return ParseOutcome::Error;
    }
    if (!options.preview.empty() && options.photos.size() > 1) {
        error = "--preview takes one photo only, " + std::to_string(options.photos.size()) + " given";
        return ParseOutcome::Error;
    }
    return ParseOutcome::Convert;
}
