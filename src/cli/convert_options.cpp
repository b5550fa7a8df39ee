// Argument reading for tavirel-convert.
#include "cli/convert_options.h"

#include <array>
#include <vector>

#include "cli/photo_of_the_day.h"
#include "handheld_file/image_file_layout.h"
#include "platform/file_handle.h"
#include "platform/system_kind.h"

namespace {

// Turns the argument list into a ConvertOptions with the help of one table, kOptionRules, which
// also supplies the help text, so an option is added or changed in one place. The parser splits an
// argument into name and value, finds its rule and calls the rule's handler, which stores the
// value through a shared Reading. Reading goes on while handlers return kReadOn; another outcome
// ends it at once. Rules that join several options are checked after the loop, so they hold in
// whatever order the options were typed. Nothing is reset first, so the caller passes a fresh
// ConvertOptions.
constexpr std::int32_t kMostJobs = 64;

// A whole decimal number of at most nine digits (no sign, no blanks); false for anything else.
bool ParseNumber(const std::string& text, std::int32_t& value) {
    // Nine digits reach at most 999999999, which fits an int32_t, so the sum below needs no
    // overflow check. Leading zeros count towards the nine: "007" is 7, but "0000000255" is
    // refused.
    if (text.empty() || text.size() > 9)
        return false;
    std::int32_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + (c - '0');
    }
    // Written only once the whole text has proved to be a number, so a refused text leaves the
    // caller's value as it was.
    value = result;
    return true;
}

// A note file is small by nature. 255 characters of a single-byte set take at most three bytes each in UTF-8, and
// a CR before each; a larger file cannot shrink to a note of 255 bytes.
bool ReadNoteFile(const std::string& path, std::string& note, std::string& error) {
    // With a limit of 255 this is 4 * 255 + 3 = 1023 bytes: three UTF-8 bytes and a CR for each
    // character, and three more for a byte order mark.
    constexpr std::uint64_t kLargestNoteFile = 4 * image_file::kNoteMaxLength + 3;
    platform::FileRefusal refusal = platform::FileRefusal::None;
    platform::ScopedFile file(platform::OpenRegularFileForReading(path.c_str(), refusal));
    // Looked at before IsOpen, so that a folder or a special file gets its own message instead of
    // the system's error text.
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
    // Must come before the read: the buffer below holds exactly kLargestNoteFile bytes, and this
    // bound also makes the cast of size to 32 bits lossless.
    if (size > kLargestNoteFile) {
        error = "--note-file holds at most 255 bytes, \"" + path + "\" has " + std::to_string(size);
        return false;
    }
    std::array<char, kLargestNoteFile> bytes{};
    // The bytes really read, which may be fewer than size if the file shrank meanwhile; everything
    // below goes by got.
    std::uint32_t got = 0;
    if (!platform::ReadFromFile(file.Get(), bytes.data(), static_cast<std::uint32_t>(size), got)) {
        error = "--note-file cannot read \"" + path + "\": " + platform::LastErrorText();
        return false;
    }
    note.clear();
    // A UTF-8 byte order mark is skipped, as it would otherwise count as the note's first
    // character. The test of got comes first, so that a file of one or two bytes is not compared
    // with it.
    const bool byteOrderMark = got >= 3 && std::string(bytes.data(), 3) == "\xEF\xBB\xBF";
    for (std::uint32_t i = byteOrderMark ? 3 : 0; i < got; ++i) {
        // Only a CR directly before an LF is dropped: "a\r\nb" becomes "a\nb", while a CR on its
        // own stays in the note.
        if (bytes[i] == '\r' && i + 1 < got && bytes[i + 1] == '\n')
            continue;
        note.push_back(bytes[i]);
    }
    // Success does not mean that the note fits: a file of 600 bytes passes here, and RunConvert
    // measures the note against the limit once it is in the handheld's character set.
    return true;
}

// What reading the command line has come to so far.
struct Reading {
    // Both are references to the caller's objects, so a handler's change is in place at once and a
    // Reading must not outlive the call that made it.
    ConvertOptions& options;
    std::string& error;
    // Kept apart from the note's text, because an empty note is a valid one and could not show
    // that --note was already given.
    bool have_note = false;

    // Ends the reading with text as the reason.
    ParseOutcome Fail(std::string text) {
        // Returning the outcome together with setting the reason lets a handler end with a single
        // "return Fail(...)".
        error = std::move(text);
        return ParseOutcome::Error;
    }
};

// What an option does with its value (empty for an option without one): Convert to read on, or the outcome that
// ends the reading. name is the option as given.
using OptionHandler = ParseOutcome (*)(Reading& reading, const std::string& name, const std::string& value);

// One line of the usage with what it stands for: an option (its names, its value, what it does and its text), or
// the heading of a group of the options after it (handle null, the heading in help).
struct OptionRule {
    // A heading has only null names, so FindOption can never return one.
    std::array<const char*, 3> names;  // as the usage lists them; unused places null
    // This also steers the parser: null means that a joined value is refused, anything else that a
    // value must be there.
    const char* value;                 // the value's name in the usage; null for an option without a value
    bool empty_value;                  // an empty value is a value ("--title ''"); otherwise it is missing
    // A plain function pointer, so the lambdas in the table cannot capture; all they change goes
    // through Reading. The parser calls it unchecked, so a rule with a name must have one.
    OptionHandler handle;
    const char* help;           // the usage's text beside the names, wrapped to the width; empty for none
    bool windows_only = false;  // a heading: its group is read everywhere but shown only on Windows
};

// A group's heading in the usage.
constexpr OptionRule Heading(const char* title, bool windows_only = false) {
    return OptionRule{{}, nullptr, false, nullptr, title, windows_only};
}

// The same value as the final Convert, under a name that tells "read the next argument" from
// "start the run".
constexpr ParseOutcome kReadOn = ParseOutcome::Convert;

// Only the upper bound needs a test, as ParseNumber takes no sign. out may already hold a number
// such as 300 when this fails, so options are not to be used after an error.
ParseOutcome ReadByte(Reading& reading, const std::string& name, const std::string& value, std::int32_t& out) {
    if (ParseNumber(value, out) && out <= 255)
        return kReadOn;
    return reading.Fail(name + " must be a whole number from 0 to 255, not '" + value + "'");
}

// Serves --note and --note-file, told apart by name, since both fill the same field. A second note
// is refused even when the same option is repeated.
ParseOutcome ReadNote(Reading& reading, const std::string& name, const std::string& value) {
    if (reading.have_note)
        return reading.Fail("give the note once, with --note or --note-file");
    reading.have_note = true;
    if (name == "--note") {
        reading.options.note = value;
        return kReadOn;
    }
    // ReadNoteFile has already put its reason into reading.error; calling Fail here would
    // overwrite it.
    if (!ReadNoteFile(value, reading.options.note, reading.error))
        return ParseOutcome::Error;
    // Kept although the text is already read: RunConvert uses it to name --note-file instead of
    // --note in its messages about the text.
    reading.options.note_file = value;
    return kReadOn;
}

// Repeating the same option is harmless; only the two different actions clash, whichever comes
// first.
ParseOutcome ReadConduitAction(Reading& reading, const std::string& name, const std::string&) {
    const ConduitAction action = name == "--install-conduit" ? ConduitAction::Install : ConduitAction::Remove;
    if (reading.options.conduit_action != ConduitAction::None && reading.options.conduit_action != action)
        return reading.Fail("--install-conduit and --remove-conduit cannot be used together");
    reading.options.conduit_action = action;
    return kReadOn;
}

// Every option in the order of the usage, in groups.
const OptionRule kOptionRules[] = {
    Heading("Picture:"),
    {{"--levels"},
     "4|16",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         // Compared as text, so "04" or "+4" is refused too.
         if (value != "4" && value != "16")
             return r.Fail("--levels must be 4 or 16, not '" + value + "'");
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
         // Remembered apart from the value, because "--pan 0" or "--pan center" could not
         // otherwise be told from no --pan at all when --fit whole is checked after the loop.
         r.options.pan_given = true;
         r.options.pan_center = value == "center";
         // Only the form is checked, as the upper limit depends on the size of a photo not yet
         // read. The last --pan wins: "--pan center --pan 20" clears pan_center and leaves 20.
         if (!r.options.pan_center && !ParseNumber(value, r.options.pan))
             return r.Fail("--pan must be 'center' or a whole number from 0 to the photo's long side minus 160, not '" +
                           value + "'");
         return kReadOn;
     },
     "where the 160 x 160 window lies along the picture's long side L, 0 to L-160 (a landscape's rounded down "
     "to even); center is (L-160)/2, the default; 0 is where the desktop program's window starts"},
    {{"--fit"},
     "crop|whole",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         if (value != "crop" && value != "whole")
             return r.Fail("--fit must be 'crop' or 'whole', not '" + value + "'");
         r.options.fit = value == "whole" ? handheld::Fit::Whole : handheld::Fit::Crop;
         return kReadOn;
     },
     "crop (default): the short side fills the window and --pan picks the part of the long side; whole: all "
     "of the photo, its long side 160, centred on white"},
    {{"--no-rotate"},
     nullptr,
     false,
     [](Reading& r, const std::string&, const std::string&) {
         r.options.no_rotate = true;
         return kReadOn;
     },
     "keep the stored picture: do not turn it upright by its EXIF orientation"},
    Heading("Output:"),
    {{"-o", "--output"},
     "FILE",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         r.options.output = value;
         return kReadOn;
     },
     "the output file (one photo only; - for standard output); default PHOTO.prc beside the photo"},
    {{"-d", "--output-dir"},
     "DIR",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         r.options.output_dir = value;
         return kReadOn;
     },
     "write each PHOTO.prc into the folder DIR"},
    {{"--preview"},
     "FILE.png",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         r.options.preview = value;
         return kReadOn;
     },
     "also the 160 x 160 picture exactly as the handheld shows it (- for standard output); --preview FOLDER/ (an "
     "existing folder, or a name ending in / that is made) writes NAME.png there for every photo, NAME as in its "
     "NAME.prc"},
    Heading("Text:"),
    {{"--title"},
     "TEXT",
     true,
     [](Reading& r, const std::string&, const std::string& value) {
         // An empty title still counts as given, which differs from no title: RunConvert then uses
         // the empty text instead of leaving the title unset.
         r.options.title = value;
         return kReadOn;
     },
     "the picture's name on the handheld, at most 31 bytes, a blank in it becoming '_'; default: the file "
     "name without folder and extension, lower-cased, with '_' for what the handheld's character set cannot hold "
     "(the date the photo was taken when it can hold none of it), cut to 31 bytes"},
    {{"--note"}, "TEXT", true, ReadNote, "the note (line feeds kept), at most 255 bytes"},
    {{"--note-file"}, "FILE", false, ReadNote, "the note from a UTF-8 file (CR LF becomes LF)"},
    {{"--charset"},
     "NAME",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         // Only stored; RunConvert selects the set before any photo is read and reports a name it
         // cannot use.
         r.options.charset = value;
         return kReadOn;
     },
     "the handheld's single-byte character set, an iconv name (default WINDOWS-1252); a title or note "
     "character it cannot hold is an error (Windows always writes its ANSI code page and refuses this)"},
    Heading("Batch:"),
    {{"-j", "--jobs"},
     "N",
     false,
     [](Reading& r, const std::string& name, const std::string& value) {
         // Zero must be refused, not stored: ConvertBatch takes a count that is not above 0 to
         // mean "as many as there are processors".
         if (!ParseNumber(value, r.options.jobs) || r.options.jobs < 1 || r.options.jobs > kMostJobs)
             return r.Fail(name + " must be a whole number from 1 to 64, not '" + value + "'");
         return kReadOn;
     },
     "convert N photos at a time, 1 to 64 (default: the number of processors); the lines and files are "
     "those of -j 1"},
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
     "a warning of the JPEG library (a cut or damaged file) fails that photo: nothing is written for it"},
    Heading("HotSync:", true),
    {{"--list-users"},
     nullptr,
     false,
     [](Reading& r, const std::string&, const std::string&) {
         r.options.list_users = true;
         return kReadOn;
     },
     "list the desktop's HotSync users: INDEX ID NAME INSTALL FOLDER"},
    {{"--hotsync"},
     "USER",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         r.options.hotsync_user = value;
         return kReadOn;
     },
     "queue each photo for USER's next HotSync (a name as listed, or an index); with -o or -d the file is also "
     "kept there"},
    Heading("Conduit:", true),
    {{"--install-conduit"},
     nullptr,
     false,
     ReadConduitAction,
     "register the photo-of-the-day conduit with the desktop sync software's Conduit Manager and write "
     "Hesperin.dll into its folder"},
    {{"--remove-conduit"}, nullptr, false, ReadConduitAction, "remove that registration; Hesperin.dll stays"},
    {{"--photo-source"},
     "SOURCE",
     true,
     [](Reading& r, const std::string&, const std::string& value) {
         // The table lets an empty value through here, since "" chooses the built-in source; the
         // field is set even then, which is how the later checks know the option was given.
         r.options.photo_source = value;
         return kReadOn;
     },
     "where the conduit takes the photo of the day from: a folder, an http:// or https:// address, or \"\" for "
     "the built-in one; alone or with --install-conduit"},
    Heading("Photo of the day:"),
    {{"--photo-of-the-day"},
     nullptr,
     false,
     [](Reading& r, const std::string&, const std::string&) {
         r.options.photo_of_the_day = true;
         return kReadOn;
     },
     "write the day's photo as SITE/photo_sc/DIZA_04.PRC and DIZA_16.PRC (with -d SITE): photo number (days "
     "since 1970-01-01) modulo the photos given, in their order; --pan and --fit as for the other photos"},
    {{"--date"},
     "YYYY-MM-DD",
     false,
     [](Reading& r, const std::string&, const std::string& value) {
         // Kept as text, with its form not checked here.
         r.options.date = value;
         return kReadOn;
     },
     "the day for --photo-of-the-day (default: today's local date)"},
    Heading(""),
    {{"-h", "--help"},
     nullptr,
     false,
     [](Reading&, const std::string&, const std::string&) { return ParseOutcome::Help; },
     "show this help"},
    {{"--version"},
     nullptr,
     false,
     [](Reading&, const std::string&, const std::string&) { return ParseOutcome::Version; },
     "show the program's version"},
};

// Matches whole names only: "--lev" is not taken for --levels, and "-j4" is not read as -j with 4.
// The pointer leads into the static table and stays valid.
const OptionRule* FindOption(const std::string& name) {
    for (const OptionRule& rule : kOptionRules) {
        for (const char* candidate : rule.names) {
            // Unused places are null, and comparing a std::string with a null pointer is
            // undefined, so the test for null comes first.
            if (candidate && name == candidate)
                return &rule;
        }
    }
    return nullptr;
}

constexpr std::size_t kUsageWidth = 79;  // the widest line, so that the help fits an 80-column terminal
constexpr std::size_t kNameColumn = 23;  // the width of an option's names and value, after two blanks

// text broken at blanks into lines of at most width characters (a longer word stands alone on its line).
std::vector<std::string> WrapWords(const std::string& text, std::size_t width) {
    // Starts with one empty line, so that back() is valid from the start and an empty text still
    // gives one line.
    std::vector<std::string> lines(1);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t blank = text.find(' ', at);
        const std::string word = text.substr(at, blank == std::string::npos ? std::string::npos : blank - at);
        at = blank == std::string::npos ? text.size() : blank + 1;
        // The 1 is the blank that would join the word. At width 54, a line of 50 takes a word of 3
        // (50 + 1 + 3 = 54), but a word of 4 starts a new line. An empty line takes a word of any
        // length, so no blank line comes before a long one.
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width)
            lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    return lines;
}

// The usage lines of an option: its names and value, then its text wrapped in a column of its own beside them
// (below them when they are too long for their column).
std::string UsageLines(const OptionRule& rule) {
    std::string names;
    for (const char* name : rule.names) {
        if (name)
            names += (names.empty() ? "" : ", ") + std::string(name);
    }
    if (rule.value)
        names += std::string(" ") + rule.value;
    // Two blanks and the name column make 25, which leaves 79 - 25 = 54 characters for the text.
    const std::string indent(2 + kNameColumn, ' ');
    std::string lines = "  " + names;
    if (*rule.help == '\0')
        return lines + "\n";
    // "-o, --output FILE" has 17 characters and gets 6 blanks. Names of 22 still get one; at 23
    // they would touch the text, which therefore moves to the next line.
    if (names.size() < kNameColumn)
        lines += std::string(kNameColumn - names.size(), ' ');
    else
        lines += "\n" + indent;
    const std::vector<std::string> help = WrapWords(rule.help, kUsageWidth - indent.size());
    // The first line follows the names or an indent already written, so only the later ones are
    // indented here.
    for (std::size_t i = 0; i < help.size(); ++i)
        lines += (i ? indent : "") + help[i] + "\n";
    return lines;
}

}  // namespace

const std::string& ConvertUsage() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid and later calls cost nothing.
    static const std::string usage = [] {
        std::string text =
            "Usage: tavirel-convert [OPTION]... PHOTO...\n"
            "Turn each PHOTO (JPEG, PNG or HEIC) into a 160 x 160 grey picture for a Palm OS\n"
            "handheld, as PHOTO.prc beside it: a file the handheld installs at its next\n"
            "HotSync.\n";
        // Two groups are for Windows only; elsewhere a single line stands for both, and this keeps
        // it from being printed twice.
        bool said_windows_only = false;
        bool shown = true;  // the group of the options that follow is shown
        for (const OptionRule& rule : kOptionRules) {
            if (!rule.handle) {
                // A heading decides for the options up to the next heading, so the order of the
                // table matters: an option moved below another heading is shown or hidden with
                // that group.
                shown = !rule.windows_only || platform::kWindows;
                if (shown)
                    text += std::string("\n") + rule.help + (*rule.help ? "\n" : "");
                else if (!said_windows_only)
                    text += "\nHotSync and conduit options: on Windows only (see tavirel-convert.exe --help).\n";
                said_windows_only = said_windows_only || !shown;
            } else if (shown) {
                text += UsageLines(rule);
            }
        }
        text +=
            "\nLong options take their value after '=' too (--levels=16); -- ends the options.\n"
            "Exit status: 0 when every photo was converted, 1 when some photo failed, 2 for\n"
            "a bad argument (nothing is touched then).\n";
        return text;
    }();
    return usage;
}

ParseOutcome ParseConvertOptions(const std::vector<std::string>& args, ConvertOptions& options, std::string& error) {
    Reading reading{options, error};
    bool options_end = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A copy, since a joined value is cut off it below, while the messages about unknown
        // options quote args[i] in full.
        std::string name = args[i];
        // A lone "-" is taken as a photo, as is an empty argument. Photos and options may be mixed
        // freely, and after "--" even "-x.jpg" is a photo.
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
        // Split at the first '=', so "--title=a=b" gives the value "a=b". A short option is not
        // split: "-o=x" is looked up whole and is unknown.
        if (const std::size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const OptionRule* rule = FindOption(name);
        // "--quiet=1" ends here, and so does "--quiet=": value is set then, though empty.
        if (!rule || (!rule->value && value))
            return reading.Fail("unknown option '" + args[i] + "' (see --help)");
        if (rule->value && !value) {
            if (i + 1 >= args.size())
                return reading.Fail("option '" + name + "' needs a value");
            // Taken as it is, even with a leading dash, which is what makes "-o -" work. Moving i
            // on keeps the loop from reading it again as a photo or an option.
            value = args[++i];
        }
        // Covers both spellings: "--levels=" and "--levels ''" fail, while "--title=" goes through
        // because its rule allows an empty value.
        if (rule->value && value->empty() && !rule->empty_value)
            return reading.Fail("option '" + name + "' needs a value");
        const ParseOutcome outcome = rule->handle(reading, name, value ? *value : std::string());
        // Help and Version end the reading like an error does, so the first one to be reached
        // decides: "--help --levels=9" shows the help, "--levels=9 --help" fails.
        if (outcome != kReadOn)
            return outcome;
    }

    // Placed before the modes part ways, so that it holds for the photo of the day as well.
    if (options.fit == handheld::Fit::Whole && options.pan_given) {
        error = "--pan does not go with --fit whole: the whole photo is shown, there is nothing to pan";
        return ParseOutcome::Error;
    }
    if (options.photo_of_the_day)
        return CheckPhotoOfTheDayOptions(options, error) ? ParseOutcome::Convert : ParseOutcome::Error;
    // Empty can only mean "not given", as the table refuses an empty --date. The photo of the day
    // has returned above, so a date left here has no use.
    if (!options.date.empty()) {
        error = "--date only goes with --photo-of-the-day";
        return ParseOutcome::Error;
    }
    // Must stay above the conduit block, which does not look at photo_source and would let
    // --photo-source through with --remove-conduit.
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
    // The conduit modes have returned by now, so only photos and --hotsync are left to clash with.
    if (options.list_users) {
        if (!options.photos.empty() || options.hotsync_user) {
            error = "--list-users only lists the desktop users; give it alone";
            return ParseOutcome::Error;
        }
        return ParseOutcome::Convert;
    }
    // Reached only by runs that convert photos, --hotsync among them; the modes that work without
    // a photo returned above.
    if (options.photos.empty()) {
        error = "no photo given (see --help)";
        return ParseOutcome::Error;
    }
    if (!options.output.empty() && !options.output_dir.empty()) {
        error = "-o/--output and -d/--output-dir cannot be used together";
        return ParseOutcome::Error;
    }
    // Counts the photo arguments as typed, since RunConvert calls ExpandPhotos only after this has
    // succeeded.
    return CheckPhotoCount(options, error) ? ParseOutcome::Convert : ParseOutcome::Error;
}

// Gives the reason why photo i was refused, or an empty text when it was not. The list of refusals
// may be shorter than the photos or empty, so an index past its end means "not refused"; the
// static empty string gives the reference something lasting to point to.
const std::string& RefusalOf(const ConvertOptions& options, std::size_t i) {
    static const std::string none;
    return i < options.photo_refusals.size() ? options.photo_refusals[i] : none;
}

// Decides by the name first and asks the disk last: "previews/" counts as a folder even before it
// exists, while "previews" does only if it is one already. The test for empty comes first because
// back() needs a character.
bool IsPreviewFolder(const std::string& preview) {
    // '\\' is a separator on Windows only; elsewhere it may end a file's name.
    return !preview.empty() && (preview.back() == '/' || (platform::kWindows && preview.back() == '\\') ||
                                platform::FolderExists(preview.c_str()));
}

// Refuses runs in which several pictures would go to one target. Without photos it passes, so a
// missing photo has to be caught elsewhere, as ParseConvertOptions does before calling it.
bool CheckPhotoCount(const ConvertOptions& options, std::string& error) {
    if (!options.output.empty() && options.photos.size() > 1) {
        error = "-o/--output takes one photo only, " + std::to_string(options.photos.size()) + " given";
        return false;
    }
    // Needed even for a single photo, whose two files would otherwise run into each other in one
    // stream.
    if (options.output == "-" && options.preview == "-") {
        error = "-o - and --preview - would both write to standard output; give one of them another file";
        return false;
    }
    // The folder test may look at the disk, so it comes last and is skipped for a single photo,
    // where either kind of preview will do.
    if (!options.preview.empty() && options.photos.size() > 1 && !IsPreviewFolder(options.preview)) {
        error = "--preview FILE.png takes one photo only, " + std::to_string(options.photos.size()) +
                " given (--preview FOLDER/ takes a preview of each)";
        return false;
    }
    return true;
}
