// tavirel-convert run in-process: arguments, batches, atomic replacement, pan, notes, preview and the golden
// check that it writes what the desktop program's pipeline writes.
#include "cli/convert_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/convert_options.h"
#include "cli/grey_png.h"
#include "handheld_file/image_file_layout.h"
#include "handheld_file/image_file_writer.h"
#include "handheld_file/picture_name.h"
#include "imaging/handheld_picture.h"
#include "imaging/jpeg_loader.h"
#include "platform/file_handle.h"
#include "platform/handheld_charset.h"
#include "platform/system_kind.h"
#include "support/convert_run.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace convert_test;

// Builds the wanted file through the desktop program's own classes, runs tavirel-convert on the
// same photo, and compares the two byte by byte. A test first writes its photos, then fills
// reference_ from a title, a note and these settings, and then reads back what the command wrote.
// The defaults here are the desktop's start, scroll position 0, while the command centres a photo
// when no --pan is given. A case that compares against {} therefore passes --pan 0.
struct DesktopSettings {
    std::int32_t contrast = 127;
    std::int32_t brightness = 127;
    bool sixteen_levels = false;
    std::int32_t scroll = 0;  // scroll bar position
};

// What the desktop program writes: LoadJpeg, the Image page's SetPicture and pan, then WriteImageFile.
std::vector<std::uint8_t> DesktopFile(const std::string& photo,
                                      const std::string& title,
                                      const std::string& note,
                                      const DesktopSettings& settings,
                                      const std::string& path) {
    // The photo is decoded inside a block of its own, so that the file handle is closed before the
    // picture is converted and written. The EXPECT checks do not stop the function: after a failed
    // step it still returns what can be read from path.
    CRasterImage decoded;
    {
        platform::ScopedFile file(platform::OpenExistingFile(photo.c_str(), platform::FileAccess::Read));
        EXPECT_TRUE(file.IsOpen() && LoadJpeg(file.Get(), decoded));
    }
    CHandheldPicture picture;
    picture.settings.contrast = settings.contrast;
    picture.settings.brightness = settings.brightness;
    picture.settings.sixteen_levels = settings.sixteen_levels ? 1 : 0;
    EXPECT_TRUE(picture.SetPicture(&decoded));
    // How far a photo can be panned follows from its fitted size, so the position is set only once
    // SetPicture has the photo.
    picture.SetPanPosition(settings.scroll);
    std::string error;
    EXPECT_TRUE(WriteImageFile(path.c_str(), title, note, picture.GetDepth(), picture.GetConvertedPicture(),
                               picture.GetPanX(), picture.GetPanY(), error))
        << error;
    return ReadBytes(path);
}

// Each test gets fresh folders. Photos go into folder_, where the command also writes its output
// when neither -o nor -d is given; the desktop's file goes into reference_folder_, so it can
// neither overwrite that output nor be taken for it. reference_ holds the result of the last
// Reference call only.
class ConvertCommand : public ::testing::Test {
  protected:
    // The bytes are a JPEG whatever extension name has, which lets a test put a good JPEG under a
    // wrong name such as photo.gif. The returned path is the text that progress and error lines
    // begin with.
    std::string AddPhoto(const std::string& name, int width = 320, int height = 240) {
        const std::string path = folder_.File(name);
        WriteBytes(path, DetailedPhoto(width, height));
        return path;
    }
    // The desktop program's file for photo, into reference_.
    void Reference(const std::string& photo,
                   const std::string& title,
                   const std::string& note,
                   const DesktopSettings& settings) {
        // reference.prc is written anew on each call. The title must be given in the form the
        // command derives from a photo's name, as "beach day" for "Beach Day.JPEG".
        reference_ = DesktopFile(photo, title, note, settings, reference_folder_.File("reference.prc"));
    }

    TempFolder folder_;
    TempFolder reference_folder_;
    std::vector<std::uint8_t> reference_;
};

TEST_F(ConvertCommand, BadArgumentsAreOneLineAndExitTwo) {
    const std::string photo = AddPhoto("a.jpg");
    // names is only a fragment of the expected line; the prefix, the line count, the exit code and
    // the empty standard output are checked alike for all cases in the loop.
    struct Case {
        std::vector<std::string> args;
        const char* names;  // the option and its range, or the fault
    };
    const std::vector<Case> cases = {
        {{}, "no photo"},
        {{"--bogus", photo}, "'--bogus'"},
        {{"-x", photo}, "'-x'"},
        {{photo, "--levels"}, "'--levels' needs a value"},
        {{"-o", "", photo}, "'-o' needs a value"},
        {{"--levels", "5", photo}, "--levels must be 4 or 16"},
        {{"--list-users", photo}, "--list-users only lists"},
        {{"--install-conduit", photo}, "--install-conduit only changes the conduit's registration"},
        {{"--remove-conduit", "--list-users"}, "--remove-conduit only changes"},
        {{"--install-conduit", "--remove-conduit"}, "cannot be used together"},
        {{"--hotsync"}, "'--hotsync' needs a value"},
        {{"--levels=8", photo}, "--levels must be 4 or 16"},
        {{"--contrast", "300", photo}, "--contrast must be a whole number from 0 to 255"},
        {{"--brightness", "-1", photo}, "--brightness must be a whole number from 0 to 255"},
        {{"--contrast", "12a", photo}, "--contrast"},
        {{"--pan", "abc", photo}, "--pan must be 'center' or a whole number from 0"},
        {{"--pan", "-3", photo}, "--pan"},
        {{"-o", "x.prc", photo, photo}, "-o/--output takes one photo only, 2 given"},
        {{"--preview", "p.png", photo, photo}, "--preview FILE.png takes one photo only"},
        {{"--fit", "all", photo}, "--fit must be 'crop' or 'whole'"},
        {{"--fit", "whole", "--pan", "0", photo}, "--pan does not go with --fit whole"},
        {{"-o", "x.prc", "-d", "dir", photo}, "cannot be used together"},
        {{"--note", std::string(256, 'n'), photo}, "--note holds at most 255 bytes"},
        {{"--note", "a", "--note-file", photo, photo}, "give the note once"},
        {{"--note-file", folder_.File("none.txt"), photo}, "--note-file cannot read"},
        {{"-j", "0", photo}, "-j must be a whole number from 1 to 64, not '0'"},
        {{"--jobs=65", photo}, "--jobs must be a whole number from 1 to 64"},
        {{"--jobs", "two", photo}, "--jobs must be a whole number"},
        {{photo, "-j"}, "'-j' needs a value"},
    };
    for (const Case& c : cases) {
        const RunResult run = Convert(c.args);
        EXPECT_EQ(run.code, 2) << c.names;
        EXPECT_NE(run.err.find(c.names), std::string::npos) << run.err;
        // rfind with position 0 can match only at the very start, so this is a "starts with" test;
        // the same form is used in the tests below.
        EXPECT_EQ(run.err.rfind("tavirel-convert: ", 0), 0u) << run.err;
        // The first newline has to be the last character, so the message is one whole line. An
        // empty err would also pass this comparison, since npos equals 0 - 1 in size_t, but the
        // search for c.names above has failed by then.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // Most cases name a good photo. Had one of them been converted in spite of the bad argument,
    // a.prc would stand beside it.
    EXPECT_FALSE(std::filesystem::exists(folder_.File("a.prc")));
}

// The usage the option table makes is the one the reference shows for this system, line for line.
TEST_F(ConvertCommand, HelpAndVersion) {
    // If the reference cannot be opened, text stays empty and the caption check below ends the
    // test with its message.
    std::ifstream doc_file(TAVIREL_USAGE_DOC);
    std::stringstream doc;
    doc << doc_file.rdbuf();
    const std::string text = doc.str();
    const std::string caption = platform::kWindows ? "On Windows, `tavirel-convert.exe --help` prints"
                                                   : "On Linux, `tavirel-convert --help` prints";
    // A missing caption makes the inner find return npos, and the search from there finds nothing
    // either. The caption is asserted before start is used.
    const std::size_t start = text.find("```\n", text.find(caption));
    ASSERT_NE(text.find(caption), std::string::npos) << "the reference's usage block";
    const std::size_t end = text.find("```", start + 4);
    ASSERT_NE(end, std::string::npos);
    // start + 4 steps over the three backquotes and their newline, and the closing fence is left
    // out, so usage is the block's text with its last newline, as the command prints it.
    const std::string usage = text.substr(start + 4, end - start - 4);
    for (const char* help : {"-h", "--help"}) {
        // --levels 5 is refused with exit 2 on its own. Behind a help option it must not matter:
        // the usage is printed and the exit code is 0.
        const RunResult run = Convert({help, "--levels", "5"});
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, usage);
        EXPECT_EQ(run.out, ConvertUsage());
    }
    const RunResult run = Convert({"--version"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "tavirel-convert 1.0.0\n");
}

// The help fits an 80-column terminal, starts with its usage line, and shows each group of options; the HotSync and
// conduit ones only on Windows, with a line saying so elsewhere.
TEST_F(ConvertCommand, HelpShape) {
    const std::string& help = ConvertUsage();
    EXPECT_EQ(help.rfind("Usage: tavirel-convert [OPTION]... PHOTO...\n", 0), 0u);
    std::istringstream lines(help);
    std::vector<std::string> headings;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_LE(line.size(), 80u) << line;
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
        // A heading starts in the first column and ends with a colon. Option lines are indented,
        // and the usage line does not end with a colon, so neither is collected.
        if (!line.empty() && line.back() == ':' && line[0] != ' ')
            headings.push_back(line);
    }
    std::vector<std::string> expected = {"Picture:", "Output:", "Text:", "Batch:"};
    if (platform::kWindows)
        expected.insert(expected.end(), {"HotSync:", "Conduit:"});
    // This group is expected on both systems and always last, so it is added after the two groups
    // for Windows.
    expected.push_back("Photo of the day:");
    EXPECT_EQ(headings, expected);
    // Comparing the search result with kWindows checks both ways: the option must be listed on
    // Windows and must be absent elsewhere. The two blanks before it and the one after it keep a
    // longer option name from matching.
    for (const char* option : {"--list-users", "--hotsync", "--install-conduit", "--remove-conduit", "--photo-source"})
        EXPECT_EQ(help.find(std::string("  ") + option + " ") != std::string::npos, platform::kWindows) << option;
    EXPECT_EQ(help.find("on Windows only") != std::string::npos, !platform::kWindows);
    // The leading newline ties the match to the start of a line, so a mention of the option inside
    // another option's description does not count.
    for (const char* option : {"--levels", "-o, --output", "--title", "-j, --jobs", "--photo-of-the-day", "--version"})
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
}

TEST_F(ConvertCommand, MatchesTheDesktopPipelineByteForByte) {
    // The capitals, the blank and the long extension tell the two names apart: the output keeps
    // the case, Beach Day.prc, while the title made from the same name is lower-cased, "beach
    // day". An explicit --title keeps its capitals.
    const std::string photo = AddPhoto("Beach Day.JPEG", 400, 250);
    struct Case {
        std::vector<std::string> options;
        std::string title;
        std::string note;
        DesktopSettings settings;
    };
    // Fitted 257 x 161: the default is the centre, 48 (97 / 2 rounded down to even); --pan 0 the desktop's start.
    const std::vector<Case> cases = {
        {{}, "beach day", "", {127, 127, false, 48}},
        {{"--pan", "0"}, "beach day", "", {}},
        {{"--levels", "16", "--contrast", "200", "--brightness", "90", "--pan", "37"},
         "beach day",
         "",
         {200, 90, true, 37}},
        {{"--contrast=0", "--brightness=255", "--title", "My Photo", "--note", "one\ntwo", "--pan", "0"},
         "My Photo",
         "one\ntwo",
         {0, 255, false, 0}},
    };
    // Both the reference and the output are overwritten on each pass, so each case is compared
    // with files written for its own settings.
    for (const Case& c : cases) {
        Reference(photo, c.title, c.note, c.settings);
        std::vector<std::string> args = c.options;
        args.push_back(photo);
        const RunResult run = Convert(args);
        ASSERT_EQ(run.code, 0) << run.err;
        // The progress line gives the size of the photo as decoded, 400 x 250, not the fitted 257
        // x 161.
        EXPECT_EQ(run.out, photo + ": 400 x 250 -> " + folder_.File("Beach Day.prc") + "\n");
        EXPECT_EQ(ReadBytes(folder_.File("Beach Day.prc")), reference_) << args[0];
    }
}

// A progress line shows its paths with the system's own separator, whichever the command line used.
TEST_F(ConvertCommand, ProgressLineShowsOneSeparator) {
    // path is taken by value, so the caller's string stays as it was and the changed copy is
    // returned.
    const auto with = [](std::string path, char from, char to) {
        std::replace(path.begin(), path.end(), from, to);
        return path;
    };
    // The arguments are all turned to forward slashes, so on Windows they differ from the
    // separator the line must show. On Linux they are already in the form expected.
    const std::string photo = with(AddPhoto("p.jpg", 200, 170), '\\', '/');
    const std::string out_dir = with(folder_.File("out"), '\\', '/');
    std::filesystem::create_directory(std::filesystem::u8path(out_dir));
    const std::string preview = out_dir + "/p.png";
    const RunResult run = Convert({"-d", out_dir, "--preview", preview, photo});
    ASSERT_EQ(run.code, 0) << run.err;
    const char separator = platform::kWindows ? '\\' : '/';
    // Three paths are checked, the photo, the output and the preview. The output's is put together
    // by the command from -d and the photo's name, the others come straight from the arguments.
    EXPECT_EQ(run.out, with(photo, '/', separator) + ": 200 x 170 -> " + with(out_dir + "/p.prc", '/', separator) +
                           ", preview " + with(preview, '/', separator) + "\n");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(out_dir + "/p.prc")));
}

// The window is 160 pixels wide, so a fitted side of 215 leaves 215 - 160 = 55 as the last
// position, and the centre is 55 / 2 = 27. A square photo has only position 0.
TEST_F(ConvertCommand, PanCenterAndRounding) {
    // Fitted sides: 215 x 161 (landscape, positions 0 to 55) and 161 x 215 (portrait, 0 to 55).
    const std::string wide = AddPhoto("wide.jpg", 215, 161);
    const std::string tall = AddPhoto("tall.jpg", 161, 215);
    const std::string square = AddPhoto("square.jpg", 300, 300);
    struct Case {
        std::string photo;
        std::string pan;
        std::int32_t scroll;  // the desktop's scroll position giving the same window
    };
    for (const Case& c :
         {Case{wide, "center", 27}, Case{wide, "55", 55}, Case{wide, "33", 32}, Case{tall, "center", 27},
          Case{tall, "55", 55}, Case{square, "center", 0}, Case{square, "0", 0}}) {
        // The title is made from the photo's name although the output is called out.prc: the name
        // given with -o must not find its way into the file.
        Reference(c.photo, PictureTitle(c.photo), "", {127, 127, true, c.scroll});
        const std::string output = folder_.File("out.prc");
        const RunResult run = Convert({"--levels", "16", "--pan", c.pan, "-o", output, c.photo});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(ReadBytes(output), reference_) << c.photo << " --pan " << c.pan;
    }
    // Rounding down to even shows: 54 and 55 give the landscape the same window, 53 the one of 52.
    std::vector<std::vector<std::uint8_t>> files;
    // These runs use the default four levels, where the loop above used sixteen, so the rounding
    // is checked at both depths.
    for (const char* pan : {"52", "53", "54", "55"}) {
        const std::string output = folder_.File(std::string("pan") + pan + ".prc");
        ASSERT_EQ(Convert({"--pan", pan, "-o", output, wide}).code, 0);
        files.push_back(ReadBytes(output));
    }
    // Equal files under different output names also show that the output's name is not stored. The
    // middle check is needed as well: without it a command that ignored --pan would pass.
    EXPECT_EQ(files[0], files[1]);
    EXPECT_NE(files[1], files[2]);
    EXPECT_EQ(files[2], files[3]);
}

TEST_F(ConvertCommand, PanBeyondThePhotoFailsThatPhotoWithItsRange) {
    // 640 x 480 fitted to a height of 161 is 161 * 640 / 480 = 214.6, cut to 214, and 214 - 160
    // gives the last position, 54. So 55 is the first value out of range.
    const std::string landscape = AddPhoto("land.jpg", 640, 480);  // fitted 214 x 161: positions 0 to 54
    const std::string square = AddPhoto("square.jpg", 161, 161);
    const RunResult run = Convert({"--pan", "55", landscape, square});
    // The exit code is 1 and not 2: 55 is a valid argument, and only the decoded photo's size
    // shows that it is too large. Both photos are therefore tried, and each gets its own line and
    // range.
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(landscape + ": --pan 55 is outside this photo's range, 0 to 54\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(square + ": --pan 55 is outside this photo's range, 0 to 0\n"), std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder_.File("land.prc")));
    // The upper end of the range belongs to it.
    const RunResult last = Convert({"--pan", "54", landscape});
    EXPECT_EQ(last.code, 0) << last.err;
}

// The two good photos stand first and last, with four kinds of failure between them, so the last
// output proves that no failure ended the batch.
TEST_F(ConvertCommand, BatchGoesOnPastABadPhoto) {
    const std::string first = AddPhoto("first.jpg");
    const std::string not_jpeg = folder_.File("pretend.jpg");
    WriteBytes(not_jpeg, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0});
    // This one is the reverse of the file above: a sound JPEG that is refused for its extension
    // alone.
    const std::string wrong_type = AddPhoto("photo.gif");
    const std::string missing = folder_.File("missing.jpg");
    const std::string cut_png = folder_.File("cut.png");
    // The file has the PNG signature and the start of a header chunk that announces 13 bytes but
    // holds two, so it is recognised as a PNG and then fails in decoding.
    WriteBytes(cut_png, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0});
    const std::string last = AddPhoto("Last.jpeg");
    const std::string out_dir = folder_.File("out");
    std::filesystem::create_directory(out_dir);

    const RunResult run = Convert({"--pan", "0", "-d", out_dir, first, not_jpeg, wrong_type, missing, cut_png, last});
    EXPECT_EQ(run.code, 1);
    const std::string reading_error = "Reading JPEG error.  Please make sure that the file is Jpeg format.\n";
    // A GIF under a JPEG name is told by its bytes, in one line; no decoder sees it.
    EXPECT_NE(run.err.find(not_jpeg + " is a GIF picture, not a JPEG\n"), std::string::npos) << run.err;
    // The GIF message runs on from the path without a colon, so a "path: " in the output would
    // mean a second line about the same file.
    EXPECT_EQ(run.err.find(not_jpeg + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(wrong_type + ": The file type isn't right.  Please only open JPEG, PNG or HEIC files.\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(missing + ": cannot open: "), std::string::npos) << run.err;
    // A file that cannot be opened gets the system's reason only, and not the decoder's complaint
    // on top of it.
    EXPECT_EQ(run.err.find(missing + ": " + reading_error), std::string::npos) << run.err;
    // A PNG its library cannot read is not called a JPEG.
    EXPECT_NE(
        run.err.find(cut_png +
                     ": Reading the photo failed.  Please make sure that the file is a whole PNG or HEIC photo.\n"),
        std::string::npos)
        << run.err;

    const std::string first_out = (std::filesystem::path(out_dir) / "first.prc").string();
    const std::string last_out = (std::filesystem::path(out_dir) / "Last.prc").string();
    // Standard output lists just the converted photos, in the order of the command line; the
    // failures are on the error stream.
    EXPECT_EQ(run.out, first + ": 320 x 240 -> " + first_out + "\n" + last + ": 320 x 240 -> " + last_out + "\n");
    // FileSize(0, ...) is the size for an empty note at four levels, so a file of any other length
    // fails here even before contents are compared.
    EXPECT_EQ(ReadBytes(first_out).size(), image_file::FileSize(0, image_file::kDepth4Levels));
    Reference(last, "last", "", {});
    EXPECT_EQ(ReadBytes(last_out), reference_);
    // Two entries are the two outputs: no temporary file and no partial output of a failed photo
    // is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out_dir), {}), 2);

    // -q silences the progress lines but neither the errors nor the exit code.
    const RunResult quiet = Convert({"-q", "-d", out_dir, first, wrong_type});
    EXPECT_EQ(quiet.code, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_NE(quiet.err.find(wrong_type), std::string::npos);
}

TEST_F(ConvertCommand, PictureBombsAndScanFloodsFailWithTheirOwnLine) {
    const std::string reading_error = "Reading JPEG error.  Please make sure that the file is Jpeg format.\n";
    // 32767 * 32767 is 1,073,676,289 pixels, shown as 1073.7 megapixels.
    const std::string bomb_text =
        "The picture is 32767 x 32767 pixels (1073.7 megapixels); photos of up to 160 megapixels can be opened.";
    testing_support::JpegCoding progressive;
    progressive.progressive = true;
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    // The first two files are real 16 x 16 JPEGs whose headers are changed to claim 32767 x 32767,
    // one baseline and one progressive, so a few bytes ask for a huge picture. The third has 101
    // scans, one more than the limit.
    const std::vector<Case> cases = {
        {"baseline.jpg", testing_support::WithFrameSize(DetailedPhoto(16, 16), 32767, 32767), bomb_text},
        {"progressive.jpg",
         testing_support::WithFrameSize(
             testing_support::EncodeJpeg(
                 16, 16, 3, [](int, int, std::uint8_t* p) { p[0] = p[1] = p[2] = 77; }, progressive),
             32767, 32767),
         bomb_text},
        {"flood.jpg", testing_support::EncodeRepeatedScans(64, 64, 101),
         "The JPEG file has more than 100 scans; photos have about 10, so it is not read any further."},
    };
    const std::string good = AddPhoto("good.jpg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string photo = folder_.File(c.name);
        WriteBytes(photo, c.bytes);
        const RunResult run = Convert({"-q", photo, good});
        EXPECT_EQ(run.code, 1);
        // The whole error output is compared: the specific line first, then the general one, and
        // nothing about the good photo.
        EXPECT_EQ(run.err, photo + ": JPEG Library Error: " + c.text + "\n" + photo + ": " + reading_error);
        // Taking four characters off removes ".jpg", which gives the place where the output would
        // have been written.
        EXPECT_FALSE(std::filesystem::exists(photo.substr(0, photo.size() - 4) + ".prc"));
        EXPECT_TRUE(std::filesystem::exists(folder_.File("good.prc")));
    }
}

TEST_F(ConvertCommand, StrictFailsAPhotoTheLibraryWarnedAbout) {
    const std::vector<std::uint8_t> whole = DetailedPhoto(320, 240);
    const std::string cut = folder_.File("cut.jpg");
    WriteBytes(cut,
               std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
    const std::string output = folder_.File("cut.prc");
    const std::string preview = folder_.File("cut.png");
    // The filler bytes can be told from any output, so finding them again shows that the file was
    // not touched.
    const std::vector<std::uint8_t> old_file(3000, 0x42);
    const std::string warning = cut + ": JPEG Library Error: Premature end of JPEG file\n";

    // Without --strict the cut file converts as far as it goes, with the warning.
    RunResult run = Convert({"-o", folder_.File("loose.prc"), cut});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, warning);
    EXPECT_TRUE(std::filesystem::exists(folder_.File("loose.prc")));

    // With it, nothing is written and an older file of that name stands; the lines say why. A sound photo of the
    // same batch still converts.
    WriteBytes(output, old_file);
    const std::string sound = AddPhoto("sound.jpg");
    // The first set of arguments checks that the preview is held back too, the second that
    // strictness works per photo when two jobs run at once. The order matters: after the loop, run
    // holds the second result, which is read below.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--strict", "--preview", preview, cut},
                                                 std::vector<std::string>{"--strict", "-j", "2", cut, sound}}) {
        run = Convert(args);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, warning + cut +
                               ": --strict: the JPEG library warned about this photo, so nothing was written for it\n");
        // Neither set gives -o, so the output for cut.jpg would be cut.prc beside it, the very
        // file that holds the old bytes.
        EXPECT_EQ(ReadBytes(output), old_file);
        EXPECT_FALSE(std::filesystem::exists(output + ".tmp"));
        EXPECT_FALSE(std::filesystem::exists(preview));
    }
    EXPECT_EQ(run.out, sound + ": 320 x 240 -> " + folder_.File("sound.prc") + "\n");

    // A cut in the last rows, which the sampling of a 3000 x 3000 photo does not read, fails it too.
    const std::vector<std::uint8_t> large = DetailedPhoto(3000, 3000);
    // Only the last thousandth of the file is dropped. Decoding has to go on to the end of the
    // data for the library to notice and warn.
    WriteBytes(
        cut, std::vector<std::uint8_t>(large.begin(), large.end() - static_cast<std::ptrdiff_t>(large.size() / 1000)));
    run = Convert({"--strict", cut});
    EXPECT_EQ(run.code, 1);
    // Only the start is compared here: the --strict line follows the warning.
    EXPECT_EQ(run.err.rfind(warning, 0), 0u) << run.err;
    EXPECT_EQ(ReadBytes(output), old_file);
}

// Every file in folder, by name.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> FilesIn(const std::string& folder) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    // A directory iterator gives entries in no fixed order, so the list is sorted below; without
    // that, equal folders could compare as different.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.emplace_back(entry.path().filename().string(), ReadBytes(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(ConvertCommand, JobsPrintAndWriteWhatOnePhotoAtATimeDoes) {
    // Photos of different sizes, so that they finish out of order, with failures among them.
    std::vector<std::string> photos;
    // The widths fall from 1200 to 240 while the heights rise from 200 to 496, so the photos take
    // different amounts of work and none has the size of another.
    for (int i = 0; i < 9; ++i)
        photos.push_back(AddPhoto("photo" + std::to_string(i) + ".jpg", 1200 - 120 * i, 200 + 37 * i));
    const std::string not_jpeg = folder_.File("pretend.jpg");
    WriteBytes(not_jpeg, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0});
    // The three failures go in at index 3, amid the good photos. photos[2] is still photo2.jpg,
    // which the check further down relies on. The last two names have no file behind them.
    photos.insert(photos.begin() + 3, {not_jpeg, folder_.File("missing.jpg"), folder_.File("photo.gif")});

    std::vector<RunResult> runs;
    std::vector<std::vector<std::pair<std::string, std::vector<std::uint8_t>>>> files;
    // The single-job run must come first: runs[0] and files[0] are the standard for the others.
    // The order 1, 4, 2 is also what the folder name in the comparison loop is worked out from.
    for (const char* jobs : {"1", "4", "2"}) {
        const std::string out_dir = folder_.File(std::string("out-") + jobs);
        std::filesystem::create_directory(out_dir);
        std::vector<std::string> args = {"-j", jobs, "--levels", "16", "--pan", "0", "-d", out_dir};
        args.insert(args.end(), photos.begin(), photos.end());
        runs.push_back(Convert(args));
        files.push_back(FilesIn(out_dir));
    }
    EXPECT_EQ(runs[0].code, 1);
    // Twelve photos less three failures leave nine files. This is an ASSERT because files[0][2] is
    // read next.
    ASSERT_EQ(files[0].size(), 9u);
    // One file is also held against the desktop's, so that the runs cannot merely agree on a wrong
    // result. Sorted by name, photo2.prc is at index 2.
    Reference(photos[2], "photo2", "", {127, 127, true, 0});
    EXPECT_EQ(files[0][2].first, "photo2.prc");
    EXPECT_EQ(files[0][2].second, reference_);
    for (std::size_t run = 1; run < runs.size(); ++run) {
        EXPECT_EQ(runs[run].code, runs[0].code);
        // The paths differ only in the folder's name.
        const std::string folder = "out-" + std::to_string(run == 1 ? 4 : 2);
        std::string out = runs[run].out;
        // Each replacement removes one occurrence and puts in text that does not contain folder,
        // so the loop comes to an end.
        for (std::size_t at; (at = out.find(folder)) != std::string::npos;)
            out.replace(at, folder.size(), "out-1");
        EXPECT_EQ(out, runs[0].out);
        // The error lines name the photos, which are the same for all runs, so they are compared
        // without any replacing.
        EXPECT_EQ(runs[run].err, runs[0].err);
        // A plain comparison in EXPECT_TRUE keeps a failure's message short; EXPECT_EQ would print
        // the files' bytes.
        EXPECT_TRUE(files[run] == files[0]) << "-j run " << run;
    }
}

TEST_F(ConvertCommand, AnExistingFileIsReplacedOnlyByACompleteOne) {
    const std::string photo = AddPhoto("keep.jpg");
    const std::string output = folder_.File("keep.prc");
    const std::vector<std::uint8_t> old_file(5000, 0x42);
    WriteBytes(output, old_file);

    // The temporary file cannot be made: the old file stands.
    std::filesystem::create_directory(output + ".tmp");
    // A folder stands under the name of the temporary file, so that file cannot be created and the
    // conversion fails before it reaches the old output.
    RunResult run = Convert({photo});
    EXPECT_EQ(run.code, 1);
    // The message names the output the user knows; the temporary name must not show up in it.
    EXPECT_NE(run.err.find(photo + ": Cannot write \"" + output + "\": "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(".tmp"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(output), old_file);
    // The folder has to go again, or the good conversion at the end would fail for the same
    // reason.
    std::filesystem::remove(output + ".tmp");

    // A photo that cannot be decoded leaves it too.
    const std::string broken = folder_.File("broken.jpg");
    const std::vector<std::uint8_t> whole = DetailedPhoto(320, 240);
    // Twenty bytes are only the beginning of the JPEG's headers, with no picture data to convert.
    WriteBytes(broken, std::vector<std::uint8_t>(whole.begin(), whole.begin() + 20));
    EXPECT_EQ(Convert({"-o", output, broken}).code, 1);
    EXPECT_EQ(ReadBytes(output), old_file);

    // A folder stands at the output path: it is refused, and no temporary file is left behind.
    const std::string blocked = folder_.File("blocked.prc");
    std::filesystem::create_directory(blocked);
    // A file inside lets the test see that the folder and its contents survive the refusal.
    WriteBytes(blocked + "/inside", {1});
    run = Convert({"-o", blocked, photo});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("Cannot write \"" + blocked + "\": is a folder"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(blocked + "/inside"), std::vector<std::uint8_t>{1});
    EXPECT_FALSE(std::filesystem::exists(blocked + ".tmp"));

    // A good conversion replaces it, and nothing is left beside it.
    run = Convert({"--pan", "0", photo});
    ASSERT_EQ(run.code, 0) << run.err;
    // The old file was 5000 bytes of filler. Equality with the reference shows that it was
    // replaced as a whole, with no old bytes left at the end.
    Reference(photo, "keep", "", {});
    EXPECT_EQ(ReadBytes(output), reference_);
    EXPECT_FALSE(std::filesystem::exists(output + ".tmp"));
}

TEST_F(ConvertCommand, NoteFileTurnsCrLfIntoLf) {
    const std::string photo = AddPhoto("noted.jpg");
    struct Case {
        std::string file;
        std::string note;
    };
    // Only a CR directly before an LF is dropped: in "a\r\n\r\nb\rc\n" the lone CR between b and c
    // stays. An empty file is accepted and gives an empty note.
    for (const Case& c : {Case{"one\r\ntwo\r\n", "one\ntwo\n"}, Case{"a\r\n\r\nb\rc\n", "a\n\nb\rc\n"}, Case{"", ""},
                          Case{std::string(255, 'x'), std::string(255, 'x')},
                          Case{[] {
                                   // This builds 255 CR LF pairs, 510 bytes in the file but 255 in
                                   // the note. It must be accepted, so the limit applies after the
                                   // line ends are converted.
                                   std::string s;
                                   for (int i = 0; i < 255; ++i)
                                       s += "\r\n";
                                   return s;
                               }(),
                               std::string(255, '\n')}}) {
        const std::string note_file = folder_.File("note.txt");
        WriteBytes(note_file, std::vector<std::uint8_t>(c.file.begin(), c.file.end()));
        const RunResult run = Convert({"--note-file", note_file, "--pan", "0", photo});
        ASSERT_EQ(run.code, 0) << run.err;
        Reference(photo, "noted", c.note, {});
        EXPECT_EQ(ReadBytes(folder_.File("noted.prc")), reference_) << c.note.size();
    }
    // Both texts have no CR to drop, so they are too long as they stand. 511 is one byte more than
    // the largest file that can still shrink to 255.
    for (const std::string& too_long : {std::string(256, 'x'), std::string(511, '\n')}) {
        const std::string note_file = folder_.File("long.txt");
        WriteBytes(note_file, std::vector<std::uint8_t>(too_long.begin(), too_long.end()));
        const RunResult run = Convert({"--note-file", note_file, photo});
        // The length of a note is an argument error, exit 2, even though it shows only once the
        // file has been read.
        EXPECT_EQ(run.code, 2);
        EXPECT_NE(run.err.find("--note-file holds at most 255 bytes"), std::string::npos) << run.err;
    }
}

// Reads back a PNG that the encoder wrote: chunks with their CRCs, stored deflate blocks, Adler-32.
std::vector<std::uint8_t> DecodeStoredGreyPng(const std::vector<std::uint8_t>& png,
                                              std::uint32_t& width,
                                              std::uint32_t& height) {
    // PNG numbers are stored with the high byte first. width and height are set only when an IHDR
    // chunk is met, so callers start them at 0.
    auto big32 = [&](std::size_t at) { return image_file::GetBig32(png.data() + at); };
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
    std::vector<std::uint8_t> zlib;
    std::vector<std::string> types;
    // Chunks start after the eight signature bytes. Each has 12 bytes around its data: length,
    // type and CRC, four bytes each, so fewer than 12 remaining bytes cannot be a chunk.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = big32(at);
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        // Bitwise CRC here, independent of the encoder's table.
        std::uint32_t crc = 0xFFFFFFFFu;
        // The CRC covers the type and the data but not the length field, hence the start at at +
        // 4.
        for (std::size_t i = at + 4; i < at + 8 + length; ++i) {
            crc ^= png[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
        }
        EXPECT_EQ(crc ^ 0xFFFFFFFFu, big32(at + 8 + length)) << type;
        // The five bytes after the sizes mean 8 bits per sample, greyscale, and the standard
        // compression and filter methods without interlacing. The row arithmetic at the end
        // depends on them.
        if (type == "IHDR") {
            width = big32(at + 8);
            height = big32(at + 12);
            EXPECT_EQ(std::vector<std::uint8_t>(png.begin() + static_cast<std::ptrdiff_t>(at + 16),
                                                png.begin() + static_cast<std::ptrdiff_t>(at + 21)),
                      (std::vector<std::uint8_t>{8, 0, 0, 0, 0}));
        }
        // The picture's compressed stream may be spread over several IDAT chunks, so their data is
        // joined before it is read.
        if (type == "IDAT")
            zlib.insert(zlib.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        types.push_back(type);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // A zlib header read as a 16-bit number must be a multiple of 31; 0x78 0x01, for instance, is
    // 30721 = 31 * 991.
    EXPECT_EQ((zlib[0] * 256 + zlib[1]) % 31, 0);
    std::vector<std::uint8_t> raw;
    // Reading starts behind the two header bytes. A stored block has five bytes in front of its
    // data: one with the last-block flag and the type, two for the length and two for its
    // complement.
    std::size_t at = 2;
    for (bool last = false; !last && at + 5 <= zlib.size();) {
        last = (zlib[at] & 1) != 0;
        EXPECT_EQ(zlib[at] & 6, 0) << "not a stored block";
        // Unlike PNG's own fields, these lengths have the low byte first. The second field must be
        // the first with its 16 bits inverted, which the next check compares.
        const std::size_t length = zlib[at + 1] | zlib[at + 2] << 8;
        EXPECT_EQ(length ^ 0xFFFF, static_cast<std::size_t>(zlib[at + 3] | zlib[at + 4] << 8));
        raw.insert(raw.end(), zlib.begin() + static_cast<std::ptrdiff_t>(at + 5),
                   zlib.begin() + static_cast<std::ptrdiff_t>(at + 5 + length));
        at += 5 + length;
    }
    // Adler-32 is computed over the uncompressed bytes, filter bytes included: a starts at 1, and
    // both sums are kept below 65521.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // After the last block, at points to the four checksum bytes, which are big-endian with b in
    // the upper half.
    EXPECT_EQ(image_file::GetBig32(zlib.data() + at), b << 16 | a);
    std::vector<std::uint8_t> pixels;
    for (std::size_t row = 0; row < height; ++row) {
        // Each row has one filter byte before its pixels, so rows lie width + 1 bytes apart.
        // Filter 0 means the bytes are the pixels themselves, and so they can be copied unchanged.
        const std::size_t start = row * (width + 1);
        EXPECT_EQ(raw[start], 0) << "filter of row " << row;
        pixels.insert(pixels.end(), raw.begin() + static_cast<std::ptrdiff_t>(start + 1),
                      raw.begin() + static_cast<std::ptrdiff_t>(start + 1 + width));
    }
    return pixels;
}

TEST_F(ConvertCommand, PreviewShowsThePackedWindow) {
    const std::string photo = AddPhoto("view.jpg", 500, 300);
    for (int levels : {4, 16}) {
        const std::string preview = folder_.File("view.png");
        // Picture file and preview come from the same run, so the test can compare the two outputs
        // with each other and needs no desktop reference.
        const RunResult run = Convert({"--levels", std::to_string(levels), "--pan", "40", "--preview", preview, photo});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("preview " + preview), std::string::npos);

        std::uint32_t width = 0, height = 0;
        const std::vector<std::uint8_t> pixels = DecodeStoredGreyPng(ReadBytes(preview), width, height);
        ASSERT_EQ(width, 160u);
        ASSERT_EQ(height, 160u);
        ASSERT_EQ(pixels.size(), 160u * 160u);

        // Against the file's own pixel rows: stored level s (0 white) shows as (top - s) * step.
        const std::vector<std::uint8_t> file = ReadBytes(folder_.File("view.prc"));
        const std::size_t bits = levels == 16 ? 4 : 2;
        const std::size_t top = levels - 1;
        // Four levels give top 3 and step 85, sixteen give top 15 and step 17, so both scales run
        // from 0 to exactly 255.
        const std::size_t step = 255 / top;
        const std::size_t rows_at = 154;
        std::vector<int> seen(256, 0);
        for (std::size_t y = 0; y < 160; ++y) {
            for (std::size_t x = 0; x < 160; ++x) {
                // The pixels are packed without gaps, the leftmost in the high bits. With four
                // levels, x = 5, y = 1 is bit 320 + 10 = 330: byte 41, bit 2 in it, so the byte is
                // shifted right by 8 - 2 - 2 = 4 and masked with 3.
                const std::size_t bit = y * 160 * bits + x * bits;
                const std::size_t stored = file[rows_at + bit / 8] >> (8 - bits - bit % 8) & top;
                ASSERT_EQ(pixels[y * 160 + x], (top - stored) * step) << x << ", " << y;
                ++seen[pixels[y * 160 + x]];
            }
        }
        // At least three different greys must occur. An evenly coloured picture could agree with
        // its file pixel for pixel and prove little about the order of the pixels.
        EXPECT_GT(std::count_if(seen.begin(), seen.end(), [](int n) { return n > 0; }), 2) << "a flat preview";
    }
}

TEST(GreyPng, CrcAndSizes) {
    const std::string check = "123456789";
    // This is the published check value of CRC-32 for these nine digits, so the encoder's table is
    // tested against something other than the reader above.
    EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    // A picture larger than one stored block is split, and still decodes to the same pixels.
    std::vector<std::uint8_t> pixels(300 * 250);
    // With a filter byte per row there are 250 * 301 = 75250 bytes, more than the 65535 a stored
    // block can hold. The values repeat every 256 pixels and a row has 300, so neighbouring rows
    // differ and a shifted row would be noticed.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 31);
    std::uint32_t width = 0, height = 0;
    EXPECT_EQ(DecodeStoredGreyPng(EncodeGreyPng(300, 250, pixels), width, height), pixels);
    EXPECT_EQ(width, 300u);
    EXPECT_EQ(height, 250u);
    // 300 x 251 needs 75300 pixels and only 75000 are given. A size that does not match the
    // pixels, or a side of zero, yields an empty result.
    EXPECT_TRUE(EncodeGreyPng(300, 251, pixels).empty());
    EXPECT_TRUE(EncodeGreyPng(0, 1, pixels).empty());
}

}  // namespace

namespace {

// The database name and the note as the file holds them, up to their terminating zeros.
std::string StoredName(const std::vector<std::uint8_t>& file) {
    // The string is built up to the first zero byte, so padding behind the name is not compared.
    // The file must hold such a zero, and be longer than the offset.
    return std::string(reinterpret_cast<const char*>(file.data() + image_file::kNameOffset));
}
std::string StoredNote(const std::vector<std::uint8_t>& file) {
    return std::string(reinterpret_cast<const char*>(file.data() + image_file::kNoteOffset));
}

class HandheldCharacters : public ConvertCommand {
  protected:
    // Skipping in SetUp keeps the test's body from running at all. The expected bytes in these
    // tests are Windows-1252 and would be wrong under another default set.
    void SetUp() override {
        // The system's own set is that of a Western handheld: Windows-1252 (the ANSI code page under Wine).
        if (platform::HandheldCharset().Name() != "WINDOWS-1252")
            GTEST_SKIP() << "the system's set is " << platform::HandheldCharset().Name();
    }
};

// count times text.
std::string Repeat(const std::string& text, int count) {
    std::string repeated;
    for (int i = 0; i < count; ++i)
        repeated += text;
    return repeated;
}

TEST_F(HandheldCharacters, TitleAndNoteAreWrittenInTheHandheldsSet) {
    // The letter takes two bytes in UTF-8 and one, E9, in Windows-1252, which makes it fit for
    // showing where the lengths are measured.
    const std::string e_acute = "\xC3\xA9";
    struct Case {
        std::string photo;  // its file name, UTF-8
        std::vector<std::string> options;
        std::string name;  // the database name's bytes
        std::string note;
    };
    // A title taken from a file name is lower-cased, one given with --title keeps its case. Blanks
    // become '_' in the stored name in both, while the note keeps them.
    for (const Case& c : {
             // Some literals below are split before a letter such as e because a hex escape takes
             // in all hex digits that follow it: "\xA9e" would be read as a single escape.
             Case{"Caf\xC3\xA9.JPG", {}, "caf\xE9", ""},
             // naïve 日本: what the set cannot hold in a file name is '_', and so is the blank in the file.
             Case{"na\xC3\xAFve \xE6\x97\xA5\xE6\x9C\xAC.jpg", {}, "na\xEFve___", ""},
             Case{"a.jpg",
                  {"--title",
                   "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
                   "e",
                   "--note", "\xE2\x82\xAC 5"},
                  "Cr\xE8me_br\xFBl\xE9"
                  "e",
                  "\x80 5"},
             // Measured on the converted bytes: 62 bytes of UTF-8, 31 on the handheld.
             Case{"a.jpg", {"--title", Repeat(e_acute, 31)}, std::string(31, '\xE9'), ""},
             // 510 bytes of UTF-8, 255 on the handheld.
             Case{"a.jpg", {"--note", Repeat(e_acute, 255)}, "a", std::string(255, '\xE9')},
         }) {
        const std::string photo = AddPhoto(c.photo);
        std::vector<std::string> args = c.options;
        // A fixed output name keeps the varied photo names out of the path that is read back.
        args.insert(args.end(), {"-o", folder_.File("out.prc"), photo});
        const RunResult run = Convert(args);
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<std::uint8_t> file = ReadBytes(folder_.File("out.prc"));
        EXPECT_EQ(StoredName(file), c.name) << c.photo;
        EXPECT_EQ(StoredNote(file), c.note) << c.photo;
    }
}

// Text the user typed is refused where a file name's characters would become '_', as the test
// above shows. These are argument errors, exit 2, and no output may exist afterwards.
TEST_F(HandheldCharacters, ACharacterTheSetCannotHoldIsRefusedBeforeAnythingIsWritten) {
    const std::string photo = AddPhoto("a.jpg");
    const std::string note_file = folder_.File("note.txt");
    // The message expected for this file names U+0424 and not the byte order mark, so the mark has
    // to be skipped and not counted as a character of the note.
    WriteBytes(note_file, {0xEF, 0xBB, 0xBF, 'o', 'k', ' ', 0xD0, 0xA4});  // a byte order mark, then "ok Ф"
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The position in "caf\xE9" is counted from 1: the stray byte is the fourth. Thirty-two
    // accented letters are 64 bytes of UTF-8, but the message gives 32, the length after
    // conversion, one over the limit.
    for (const Case& c : {
             Case{{"--title", "Tokyo \xE6\x97\xA5\xE6\x9C\xAC"},
                  "--title holds U+65E5 '\xE6\x97\xA5', which the handheld's character set (WINDOWS-1252) cannot hold"},
             Case{{"--note", "a\n\xC4\x8D"},
                  "--note holds U+010D '\xC4\x8D', which the handheld's character set (WINDOWS-1252) cannot hold"},
             Case{{"--note-file", note_file},
                  "--note-file holds U+0424 '\xD0\xA4', which the handheld's character set (WINDOWS-1252) cannot "
                  "hold"},
             Case{{"--title", "caf\xE9"}, "--title is not UTF-8 text (at byte 4)"},
             Case{{"--note", std::string(256, 'n')},
                  "--note holds at most 255 bytes, the note has 256 in WINDOWS-1252"},
             Case{{"--title", Repeat("\xC3\xA9", 32)},
                  "--title holds at most 31 bytes, the title has 32 in WINDOWS-1252"},
#ifndef _WIN32
             Case{{"--charset", "NO-SUCH-SET"}, "--charset NO-SUCH-SET: the system knows no character set"},
             Case{{"--charset", "UTF-8"}, "--charset UTF-8: 'UTF-8' is not a single-byte character set"},
             Case{{"--charset", "WINDOWS-1251", "--title", "caf\xC3\xA9"},
                  "--title holds U+00E9 '\xC3\xA9', which the handheld's character set (WINDOWS-1251) cannot hold"},
#else
             Case{{"--charset", "WINDOWS-1251"}, "--charset WINDOWS-1251: on Windows the handheld's text is always"},
#endif
         }) {
        std::vector<std::string> args = c.args;
        args.push_back(photo);
        const RunResult run = Convert(args);
        EXPECT_EQ(run.code, 2) << c.message;
        // Only the start of the line is compared, since some of the messages listed go on after
        // the part given.
        EXPECT_EQ(run.err.rfind("tavirel-convert: " + c.message, 0), 0u) << run.err;
        EXPECT_FALSE(platform::FileExists(folder_.File("a.prc").c_str())) << c.message;
    }
}

#ifdef _WIN32
// On a Japanese Windows the title and note are Shift-JIS, as the desktop program writes them there. Run by its own
// test under a Japanese locale, which sets TAVIREL_EXPECT_ACP so that the test cannot pass by skipping.
TEST_F(ConvertCommand, OnAJapaneseWindowsTheTextIsShiftJis) {
    // The test is skipped only if the variable is unset and the code page is not 932. With the
    // variable set it runs under any code page, and a wrong one then fails the byte checks.
    if (std::getenv("TAVIREL_EXPECT_ACP") == nullptr && GetACP() != 932)
        GTEST_SKIP() << "the ANSI code page is " << GetACP();
    // The file names stay ASCII: the machine running Wine may have no Japanese locale for its own file names.
    const std::string photo = AddPhoto("photo.jpg");
    const std::string output = folder_.File("photo.prc");
    RunResult run = Convert({"--title", "\xE6\x97\xA5\xE6\x9C\xAC", "--note", "\xE5\x86\x99\xE7\x9C\x9F", photo});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<std::uint8_t> file = ReadBytes(output);
    // Each character becomes two bytes in Shift-JIS, so the two characters are four bytes in the
    // file.
    EXPECT_EQ(StoredName(file), "\x93\xFA\x96\x7B");  // 日本
    EXPECT_EQ(StoredNote(file), "\x8E\xCA\x90\x5E");  // 写真
    // The accented letter fits in Windows-1252 but not in code page 932, so the title accepted on
    // a Western system is refused here.
    run = Convert({"--title", "caf\xC3\xA9", photo});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err,
              "tavirel-convert: --title holds U+00E9 '\xC3\xA9', which the handheld's character set (code page 932) "
              "cannot hold\n");
}
#endif

#ifndef _WIN32
// The fixture still requires Windows-1252 as the system's own set, so the Cyrillic bytes below can
// come only from --charset.
TEST_F(HandheldCharacters, CharsetChoosesAnotherSingleByteSet) {
    const std::string photo = AddPhoto("\xD0\xA4\xD0\x9E\xD0\xA2\xD0\x9E.jpg");  // ФОТО.jpg
    const RunResult run = Convert({"--charset", "WINDOWS-1251", "--note", "\xD0\xBF\xD1\x80\xD0\xB8", photo});
    ASSERT_EQ(run.code, 0) << run.err;
    // The output file keeps the photo's name in UTF-8 with its capitals; only the name stored
    // inside is lower-cased and converted, to one byte for each letter.
    const std::vector<std::uint8_t> file = ReadBytes(folder_.File("\xD0\xA4\xD0\x9E\xD0\xA2\xD0\x9E.prc"));
    EXPECT_EQ(StoredName(file), "\xF4\xEE\xF2\xEE");  // фото, lower-cased, in Windows-1251
    EXPECT_EQ(StoredNote(file), "\xEF\xF0\xE8");      // при
}
#endif

}  // namespace
