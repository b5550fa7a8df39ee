// Argument reading for tavirel-convert.
#include "cli/convert_options.h"

#include <array>

#include "cli/photo_of_the_day.h"
#include "handheld_file/image_file_layout.h"
#include "platform/file_handle.h"

namespace {

// Reads the command line from one table: each entry of kOptionRules carries an option's names, its
// value, its handler and its help text, so parsing and the usage text draw on the same rules.
// ParseConvertOptions walks the arguments once, finds the rule for each option, settles the value
// and calls the handler, which writes into the caller's options through a shared Reading. A
// handler returns kReadOn to go on; another outcome ends the reading at once. Rules that tie
// options together are checked after the loop, when the whole command line is known.
constexpr std::int32_t kMostJobs = 64;

// A whole decimal number of at most nine digits (no sign, no blanks); false for anything else.
bool ParseNumber(const std::string& text, std::int32_t& value) {
    // Nine digits give at most 999999999, which fits 32 bits, so the sum below cannot overflow; a
    // tenth digit could pass 2147483647.
    if (text.empty() || text.size() > 9)
        return false;
    std::int32_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    // Written only on success, so a refused text leaves the caller's value as it was.
    value = result;
    return true;
}

// A note file is small by nature. 255 characters of a single-byte set take at most three bytes each in UTF-8, and
// a CR before each; a larger file cannot shrink to a note of 255 bytes.
bool ReadNoteFile(const std::string& path, std::string& note, std::string& error) {
    // With a limit of 255 bytes this is 4 * 255 = 1020 for the characters and their CRs, plus 3
    // for a byte order mark: 1023.
    constexpr std::uint64_t kLargestNoteFile = 4 * image_file::kNoteMaxLength + 3;
    platform::FileRefusal refusal = platform::FileRefusal::None;
    platform::ScopedFile file(platform::OpenRegularFileForReading(path.c_str(), refusal));
    // A folder or special file is told in its own words; the system's error text serves only the
    // failures to open or measure below.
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
    // This must come before the read, as the buffer holds exactly kLargestNoteFile bytes. A file
    // of 256 to 1023 bytes passes here, because its length in the handheld's set is known only
    // after RunConvert has converted it.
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
    // The byte order mark is skipped so that it does not become a character of the note. The loop
    // is bounded by got, the bytes really read, and not by the size asked for earlier.
    const bool byteOrderMark = got >= 3 && std::string(bytes.data(), 3) == "\xEF\xBB\xBF";
    for (std::uint32_t i = byteOrderMark ? 3 : 0; i < got; ++i) {
        // Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", while a lone CR or
        // one at the file's end is kept. The test of i + 1 keeps the look ahead inside the bytes
        // read.
        if (bytes[i] == '\r' && i + 1 < got && bytes[i + 1] == '\n')
            continue;
        note.push_back(bytes[i]);
    }
    return true;
}

// What reading the command line has come to so far.
struct Reading {
    // References to the caller's objects: handlers fill them directly, so after an error the
    // options may be partly filled.
    ConvertOptions& options;
    std::string& error;
    // Kept apart from the note's text, since an empty note is a valid one and would look like none
    // given.
    bool have_note = false;

    // Ends the reading with text as the reason.
    ParseOutcome Fail(std::string text) {
        error = std::move(text);
        return ParseOutcome::Error;
    }
};

// What an option does with its value (empty for an option without one): Convert to read on, or the outcome that
// ends the reading. name is the option as given.
using OptionHandler = ParseOutcome (*)(Reading& reading, const std::string& name, const std::string& value);

// One option: its names, its value, what it does, and its lines in the usage.
struct OptionRule {
    std::array<const char*, 3> names;  // as the usage lists them; unused places null
    const char* value;                 // the value's name in the usage; null for an option without a value
    bool empty_value;                  // an empty value is a value ("--title ''"); otherwise it is missing
    // A plain function pointer, so the lambdas in the table must capture nothing; what they need
    // comes in through Reading.
    OptionHandler handle;
    const char* help;  // the usage's text beside the names, '\n' between its lines; empty for none
};

// The same value as the final outcome for a conversion, so a handler cannot use Convert to stop
// the reading early.
constexpr ParseOutcome kReadOn = ParseOutcome::Convert;

// ParseNumber accepts no sign, so only the upper bound needs a test. A value such as 300 is
// already in out when it is refused; that does no harm as the error ends the reading.
ParseOutcome ReadByte(Reading& reading, const std::string& name, const std::string& value, std::int32_t& out) {
    if (ParseNumber(value, out) && out <= 255)
        return kReadOn;
    return reading.Fail(name + " must be a whole number from 0 to 255, not '" + value + "'");
}

ParseOutcome ReadNote(Reading& reading, const std::string& name, const std::string& value) {
    // Both note options share this handler and this flag, so a second note is refused in either
    // form, even after an empty one.
    if (reading.have_note)
        return reading.Fail("give the note once, with --note or --note-file");
    reading.have_note = true;
    if (name == "--note") {
        reading.options.note = value;
        return kReadOn;
    }
    // ReadNoteFile has already put its reason in reading.error.
    if (!ReadNoteFile(value, reading.options.note, reading.error))
        return ParseOutcome::Error;
    // Set only for --note-file: RunConvert picks the option's name for its messages by it, and
    // CheckFilesApart keeps the outputs off this file.
    reading.options.note_file = value;
    return kReadOn;
}

ParseOutcome ReadConduitAction(Reading& reading, const std::string& name, const std::string&) {
    const ConduitAction action = name == "--install-conduit" ? ConduitAction::Install : ConduitAction::Remove;
    // The same action given twice is accepted; only the two opposite ones clash.
    if (reading.options.conduit_action != ConduitAction::None && reading.options.conduit_action != action)
        return reading.Fail("--install-conduit and --remove-conduit cannot be used together");
    reading.options.conduit_action = action;
    return kReadOn;
}

// Every option, in the order of the usage.
const OptionRule kOptionRules[] = {
    {{"-o", "--output"},
     "FILE",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         // A repeated option keeps its last value. The number of photos is checked after the loop,
         // since photos may still follow.
         r.options.output = value;
         return kReadOn;
     },
     "output file (one photo only); default PHOTO.prc beside it"},
    {{"-d", "--output-dir"},
     "DIR",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         r.options.output_dir = value;
         return kReadOn;
     },
     "write each PHOTO.prc into DIR"},
    {{"--levels"},
     "4|16",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         if (value != "4" && value != "16")
             return r.Fail("--levels must be 4 or 16, not '" + value + "'");
         // The value is compared as text, so "04" is refused although it is the number 4.
         r.options.sixteen_levels = value == "16";
         return kReadOn;
     },
     "grey levels (default 4)"},
    {{"--contrast"},
     "0..255",
     false,
     [](Reading& r, const std::string& name, const std::string& value) {
         return ReadByte(r, name, value, r.options.contrast);
     },
     "default 127"},
    {{"--brightness"},
     "0..255",
     false,
     [](Reading& r, const std::string& name, const std::string& value) {
         return ReadByte(r, name, value, r.options.brightness);
     },
     "default 127"},
    {{"--pan"},
     "N|center",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         // Tells a given "--pan 0" from no --pan at all, which matters to the photo of the day: it
         // is centred unless --pan is given.
         r.options.pan_given = true;
         r.options.pan_center = value == "center";
         // Only the form is checked here. The upper limit depends on the photo's size, so
         // PlaceWindow checks it once the photo is loaded.
         if (!r.options.pan_center && !ParseNumber(value, r.options.pan))
             return r.Fail("--pan must be 'center' or a whole number from 0 to the photo's long side minus 160, not '" +
                           value + "'");
         return kReadOn;
     },
     "the window's position along the long side, 0 to L-160 (L: the converted\n"
     "picture's long side), as the Image page's scroll bar gives it, so a landscape\n"
     "offset is rounded down to even; center is (L-160)/2; default 0"},
    {{"--title"},
     "TEXT",
     true,
     [](Reading& r, const std::string&, const std::string& value) {
         // An empty title still counts as given, and so keeps the title from being made out of the
         // file name.
         r.options.title = value;
         return kReadOn;
     },
     "default: the file name without folder and extension, lower-cased, with what the\n"
     "handheld's character set cannot hold made '_'; cut to 31 bytes in that set"},
    {{"--note"},
     "TEXT",
     true,
     ReadNote,
     "the note (line feeds kept), at most 255 bytes in the handheld's character set"},
    {{"--note-file"}, "FILE", false, ReadNote, "the note from a UTF-8 file (CR LF becomes LF)"},
    {{"--charset"},
     "NAME",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         // Only stored here; RunConvert selects the set before any photo is read and reports a
         // name that is refused.
         r.options.charset = value;
         return kReadOn;
     },
     "the handheld's single-byte character set, an iconv name (default WINDOWS-1252);\n"
     "a --title or note character it cannot hold is an error (Windows: refused, as\n"
     "the text is always written in the system's ANSI code page)"},
    {{"--preview"},
     "FILE.png",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         r.options.preview = value;
         return kReadOn;
     },
     "the 160 x 160 picture exactly as the handheld shows it"},
    {{"--no-rotate"},
     nullptr,
     false,
     [](Reading& r, const std::string&, const std::string&) {
         r.options.no_rotate = true;
         return kReadOn;
     },
     "keep the stored picture: do not turn it upright by its EXIF orientation"},
    {{"-q", "--quiet"},
     nullptr,
     false,
     [](Reading& r, const std::string&, const std::string&) {
         r.options.quiet = true;
         return kReadOn;
     },
     "no progress lines (warnings and errors still go to standard error)"},
    {{"--strict"},
     nullptr,
     false,
     [](Reading& r, const std::string&, const std::string&) {
         r.options.strict = true;
         return kReadOn;
     },
     "a warning of the JPEG library (a cut or damaged file) fails that photo:\n"
     "nothing is written for it"},
    {{"-j", "--jobs"},
     "N",
     false,
     [](Reading& r, const std::string& name, const std::string& value) {
         // Zero must be refused, because ConvertBatch takes a count not above 0 as a wish for the
         // number of processors. The 64 in the message and in the help is written out, so a change
         // of kMostJobs must change both.
         if (!ParseNumber(value, r.options.jobs) || r.options.jobs < 1 || r.options.jobs > kMostJobs)
             return r.Fail(name + " must be a whole number from 1 to 64, not '" + value + "'");
         return kReadOn;
     },
     "convert N photos at a time, 1 to 64 (default: the number of processors);\n"
     "the lines and the files are those of -j 1"},
    {{"--list-users"},
     nullptr,
     false,
     [](Reading& r, const std::string&, const std::string&) {
         r.options.list_users = true;
         return kReadOn;
     },
     "list the desktop's HotSync users, INDEX ID NAME INSTALL FOLDER (Windows)"},
    {{"--hotsync"},
     "USER",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         r.options.hotsync_user = value;
         return kReadOn;
     },
     "queue each photo for USER's next HotSync (a name as listed, or an index;\n"
     "Windows); with -o or -d the file is also kept there"},
    {{"--install-conduit"},
     nullptr,
     false,
     ReadConduitAction,
     "register the photo-of-the-day conduit with the desktop sync software's\n"
     "Conduit Manager and write Hesperin.dll into its folder (Windows)"},
    {{"--remove-conduit"}, nullptr, false, ReadConduitAction, "remove that registration; Hesperin.dll stays (Windows)"},
    {{"--photo-source"},
     "SOURCE",
     true,
     [](Reading& r, const std::string&, const std::string& value) {
         // An empty value is stored too and means the built-in source; the optional itself shows
         // whether the option was given.
         r.options.photo_source = value;
         return kReadOn;
     },
     "where the conduit takes the photo of the day from: a folder, an http:// or\n"
     "https:// address, or \"\" for the built-in one; alone or with\n"
     "--install-conduit (Windows)"},
    {{"--photo-of-the-day"},
     nullptr,
     false,
     [](Reading& r, const std::string&, const std::string&) {
         r.options.photo_of_the_day = true;
         return kReadOn;
     },
     "write the day's photo as SITE/photo_sc/DIZA_04.PRC and DIZA_16.PRC (with\n"
     "-d SITE): photo number (days since 1970-01-01) modulo the photos given,\n"
     "in their order (a folder: its JPEG files by name); centred unless --pan\n"
     "is given"},
    {{"--date"},
     "YYYY-MM-DD",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         // The text is not checked here. An empty one is refused before this handler runs, so an
         // empty date later means that none was given.
         r.options.date = value;
         return kReadOn;
     },
     "the day for --photo-of-the-day (default: today's local date)"},
    {{"-h", "--help", "--version"},
     nullptr,
     false,
     [](Reading&, const std::string& name, const std::string&) {
         // Either outcome stops the reading, so later arguments are not looked at: "-h --nonsense"
         // prints the usage, while "--nonsense -h" is an error.
         return name == "--version" ? ParseOutcome::Version : ParseOutcome::Help;
     },
     ""},
};

// Names must match in full: no shortened long options and no joined short ones, so "-j4" is
// unknown.
const OptionRule* FindOption(const std::string& name) {
    for (const OptionRule& rule : kOptionRules) {
        for (const char* candidate : rule.names) {
            // Unused places in names are null, and comparing a string with a null pointer is
            // undefined.
            if (candidate && name == candidate)
                return &rule;
        }
    }
    return nullptr;
}

// The usage line of rule: its names and value in a column of 25, then its help, the further lines under the first.
std::string UsageLines(const OptionRule& rule) {
    constexpr std::size_t kNameColumn = 25;
    std::string names;
    for (const char* name : rule.names) {
        if (name)
            names += (names.empty() ? "" : ", ") + std::string(name);
    }
    if (rule.value)
        names += std::string(" ") + rule.value;
    std::string lines = "  " + names;
    // Without help text the line ends here, with no trailing blanks.
    if (*rule.help == '\0')
        return lines + "\n";
    // "-o, --output FILE" has 17 characters and gets 8 blanks; names that fill the column still
    // get one blank before the help.
    lines += std::string(kNameColumn > names.size() ? kNameColumn - names.size() : 1, ' ');
    for (const char* at = rule.help; *at; ++at) {
        lines += *at;
        // Two for the indent and 25 for the column, so further lines start under the first line's
        // help.
        if (*at == '\n')
            lines += std::string(2 + kNameColumn, ' ');
    }
    return lines + "\n";
}

}  // namespace

const std::string& ConvertUsage() {
    // Built at the first call and kept, so the returned reference stays valid for later callers.
    static const std::string usage = [] {
        std::string text = "tavirel-convert [options] PHOTO.jpg...\n";
        for (const OptionRule& rule : kOptionRules)
            text += UsageLines(rule);
        return text;
    }();
    return usage;
}

ParseOutcome ParseConvertOptions(const std::vector<std::string>& args, ConvertOptions& options, std::string& error) {
    Reading reading{options, error};
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        // A lone "-" and an empty argument count as photos, and so does everything after "--",
        // even a second "--" or a name that starts with a dash.
        if (options_end || name.empty() || name[0] != '-' || name == "-") {
            options.photos.push_back(name);
            continue;
        }
        if (name == "--") {
            options_end = true;
            continue;
        }
        // A long option takes its value after it or joined with '=' ("--levels=16"); an option without a value
        // takes none.
        std::optional<std::string> value;
        // Only long options are split, and at the first '=': "--title=a=b" gives the value "a=b",
        // while "-o=x" stays whole and is unknown.
        if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const OptionRule* rule = FindOption(name);
        // An option without a value refuses even an empty joined one, as in "--quiet=". The
        // message shows the argument as typed, because name may have been cut by now.
        if (!rule || (!rule->value && value))
            return reading.Fail("unknown option '" + args[i] + "' (see --help)");
        if (rule->value && !value) {
            if (i + 1 >= args.size())
                return reading.Fail("option '" + name + "' needs a value");
            // The next argument is taken whatever it looks like, so "--title -5" gives the title
            // "-5"; the increment keeps it from being read again as an option or photo.
            value = args[++i];
        }
        // Covers both ways of giving a value. An option that takes one always has it by this
        // point, so value can be dereferenced.
        if (rule->value && value->empty() && !rule->empty_value)
            return reading.Fail("option '" + name + "' needs a value");
        const ParseOutcome outcome = rule->handle(reading, name, value ? *value : std::string());
        if (outcome != kReadOn)
            return outcome;
    }

    // Each special mode returns from its own branch, so the checks for an ordinary conversion
    // further down do not apply to it.
    if (options.photo_of_the_day)
        return CheckPhotoOfTheDayOptions(options, error) ? ParseOutcome::Convert : ParseOutcome::Error;
    if (!options.date.empty()) {
        error = "--date only goes with --photo-of-the-day";
        return ParseOutcome::Error;
    }
    if (options.photo_source) {
        // Installing is the one conduit action allowed beside a source, which is why this branch
        // stands before the general conduit check.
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
    // This has to follow the modes above, which are valid without a photo.
    if (options.photos.empty()) {
        error = "no photo given (see --help)";
        return ParseOutcome::Error;
    }
    if (!options.output.empty() && !options.output_dir.empty()) {
        error = "-o/--output and -d/--output-dir cannot be used together";
        return ParseOutcome::Error;
    }
    // One named file cannot hold several photos; the same goes for the preview below.
    if (!options.output.empty() && options.photos.size() > 1) {
        error = "-o/--output takes one photo only, " + std::to_string(options.photos.size()) + " given";
        return ParseOutcome::Error;
    }
    if (!options.preview.empty() && options.photos.size() > 1) {
        error = "--preview takes one photo only, " + std::to_string(options.photos.size()) + " given";
        return ParseOutcome::Error;
    }
    // The arguments agree with each other, but nothing here has looked at the photos or the output
    // folder; RunConvert and the conversion do that.
    return ParseOutcome::Convert;
}
