// tavirel-convert on photos as users hand them over: folders among the photos, the whole photo, and the previews
// of a batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "handheld_file/image_file_writer.h"
#include "imaging/handheld_picture.h"
#include "imaging/jpeg_loader.h"
#include "platform/file_handle.h"
#include "platform/path_tail.h"
#include "support/convert_run.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

namespace {

using testing_support::Convert;
using testing_support::ReadBytes;
using testing_support::RunResult;
using testing_support::TempFolder;
using testing_support::WriteBytes;

// Builds a JPEG whose pixels depend on position and seed, so photos of the same size but another
// seed get different red and green values; blue depends on position alone. The casts keep the low
// eight bits, so the gradients wrap instead of stopping: red at x 40, y 0 is 280, stored as 24,
// and blue at x 1, y 0 is -1, stored as 255.
std::vector<std::uint8_t> Photo(int width, int height, int seed) {
    return testing_support::EncodeJpeg(width, height, 3, [seed](int x, int y, std::uint8_t* rgb) {
        rgb[0] = static_cast<std::uint8_t>(x * 7 + y * seed);
        rgb[1] = static_cast<std::uint8_t>(x * y + seed * 40);
        rgb[2] = static_cast<std::uint8_t>(y * 5 - x);
    });
}

// GoogleTest builds a new fixture object for each test, and the helpers put everything under its
// folder_, so file names can repeat between tests.
class PhotoBatch : public ::testing::Test {
  protected:
    // path inside the test's folder, with this system's separator between the folders given.
    std::string Path(const std::vector<std::string>& parts) const {
        std::string path = folder_.Path().u8string();
        // The separator goes before each part, so an empty list gives the folder itself, with
        // nothing after it.
        for (const std::string& part : parts)
            path += platform::kPathSeparator + part;
        return path;
    }
    // parts must not be empty: its last entry is the file name, and that name's length in bytes is
    // the seed. Names of equal length and size therefore hold the same picture, as x.jpg and y.jpg
    // do (seed 5 for both), while y.jpeg gets seed 6.
    std::string AddPhoto(const std::vector<std::string>& parts, int width = 320, int height = 200) {
        // The parent folders come first because the file cannot be created without them; this is
        // how album/sub appears with no AddFolder call. Folders that already exist are no error.
        std::filesystem::create_directories(std::filesystem::u8path(Path(parts)).parent_path());
        WriteBytes(Path(parts), Photo(width, height, static_cast<int>(parts.back().size())));
        return Path(parts);
    }
    std::string AddFolder(const std::vector<std::string>& parts) {
        std::filesystem::create_directories(std::filesystem::u8path(Path(parts)));
        return Path(parts);
    }

    TempFolder folder_;
};

TEST_F(PhotoBatch, AFolderStandsForItsPhotosAndAnEmptyOneIsThatArgumentsFailure) {
    const std::string album = AddFolder({"album"});
    AddPhoto({"album", "b.jpg"});
    AddPhoto({"album", "A.JPG"}, 200, 320);
    AddPhoto({"album", "c.jfif"});
    WriteBytes(Path({"album", "notes.txt"}), {'x'});
    AddPhoto({"album", "sub", "deeper.jpg"});
    const std::string empty = AddFolder({"empty"});
    const std::string single = AddPhoto({"single.jpg"});
    const std::string out = AddFolder({"out"});

    // Both job counts must give the same text, so the order of the lines may not depend on which
    // photo is done first. The second round also finds the first round's files in out and has to
    // succeed over them.
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const RunResult run = Convert({"-j", jobs, "-d", out, album, empty, single});
        // The empty folder makes the exit code 1, yet single.jpg, given after it, is still
        // converted.
        EXPECT_EQ(run.code, 1);
        // In the order of the arguments, the folder's photos by name whatever their case.
        const std::string sep(1, platform::kPathSeparator);
        EXPECT_EQ(run.out, album + sep + "A.JPG: 200 x 320 -> " + out + sep + "A.prc\n" + album + sep +
                               "b.jpg: 320 x 200 -> " + out + sep + "b.prc\n" + album + sep + "c.jfif: 320 x 200 -> " +
                               out + sep + "c.prc\n" + single + ": 320 x 200 -> " + out + sep + "single.prc\n");
        EXPECT_EQ(run.err, empty + ": no photo in this folder\n");
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(out)))
            written.push_back(entry.path().filename().u8string());
        // directory_iterator promises no order, so the names are sorted before comparing; by
        // bytes, the capital A comes before b.
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, (std::vector<std::string>{"A.prc", "b.prc", "c.prc", "single.prc"}));
    }
}

TEST_F(PhotoBatch, TheChecksOfOutputsSeeTheExpandedNames) {
    const std::string first = AddFolder({"first"});
    const std::string second = AddFolder({"second"});
    AddPhoto({"first", "x.jpg"});
    AddPhoto({"first", "y.jpg"});
    AddPhoto({"second", "x.jpg"});
    const std::string out = AddFolder({"out"});

    // first/x.jpg and second/x.jpg would both become out/x.prc, a clash that shows only once the
    // two folders are expanded.
    RunResult run = Convert({"-d", out, first, second});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("is also the output"), std::string::npos) << run.err;
    // Not even y.jpg, which clashes with nothing, may have been written.
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(out)));

    // One argument, but the count in the message is 2, because the photos inside the folder are
    // what is counted.
    run = Convert({"-o", Path({"one.prc"}), first});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "tavirel-convert: -o/--output takes one photo only, 2 given\n");
    run = Convert({"--preview", Path({"one.png"}), first});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("--preview FILE.png takes one photo only, 2 given"), std::string::npos) << run.err;
}

// What the desktop pipeline makes of photo with the whole photo's fit: LoadJpeg, SetPicture, WriteImageFile.
std::vector<std::uint8_t> WholeReference(const std::string& photo, bool sixteen, int contrast, const std::string& at) {
    // Declared outside the block because SetPicture still needs the decoded pixels after file has
    // gone out of scope.
    CRasterImage decoded;
    {
        platform::ScopedFile file(platform::OpenExistingFile(photo.c_str(), platform::FileAccess::Read));
        // EXPECT and not ASSERT, since GoogleTest's ASSERT macros work only in functions that
        // return void.
        EXPECT_TRUE(file.IsOpen() && LoadJpeg(file.Get(), decoded));
    }
    CHandheldPicture picture;
    // The fit and settings are in place before SetPicture, as the converted picture is read after
    // it with no other call that could apply them.
    picture.SetFit(handheld::Fit::Whole);
    picture.settings.sixteen_levels = sixteen ? 1 : 0;
    picture.settings.contrast = contrast;
    EXPECT_TRUE(picture.SetPicture(&decoded));
    std::string error;
    // The "w" has to equal the --title given to the program, because the files are compared whole.
    EXPECT_TRUE(WriteImageFile(at.c_str(), "w", "", picture.GetDepth(), picture.GetConvertedPicture(), 0, 0, error))
        << error;
    return ReadBytes(at);
}

TEST_F(PhotoBatch, TheWholePhotoIsTheWholeFitOfTheDecodedPhoto) {
    const std::string wide = AddPhoto({"wide.jpg"}, 500, 123);
    const std::string tall = AddPhoto({"tall.jpg"}, 77, 400);
    const std::string reference = Path({"reference.prc"});
    for (const std::string& photo : {wide, tall}) {
        for (const bool sixteen : {false, true}) {
            SCOPED_TRACE(photo + (sixteen ? " 16" : " 4"));
            const std::string output = Path({"whole.prc"});
            const RunResult run = Convert({"--fit", "whole", "--levels", sixteen ? "16" : "4", "--contrast", "200",
                                           "--title", "w", "-o", output, photo});
            ASSERT_EQ(run.code, 0) << run.err;
            // WholeReference also leaves its file at reference, which the last check of this round
            // reads again. This comparison must come before the next Convert, which writes to the
            // same output.
            EXPECT_EQ(ReadBytes(output), WholeReference(photo, sixteen, 200, reference));
            // Not what the usual fit writes.
            ASSERT_EQ(
                Convert({"--levels", sixteen ? "16" : "4", "--contrast", "200", "--title", "w", "-o", output, photo})
                    .code,
                0);
            EXPECT_NE(ReadBytes(output), ReadBytes(reference));
        }
    }
}

TEST_F(PhotoBatch, PreviewsOfABatchGoIntoAFolderByTheirFilesNames) {
    const std::string album = AddFolder({"album"});
    AddPhoto({"album", "x.jpg"});
    AddPhoto({"album", "y.jpeg"}, 200, 320);
    // The trailing slash marks the name as a folder, which does not exist yet. Once this run has
    // made it, the later runs can name it without the slash.
    const std::string previews = Path({"previews"}) + "/";
    const std::string out = AddFolder({"out"});

    RunResult run = Convert({"-q", "-d", out, "--preview", previews, album});
    ASSERT_EQ(run.code, 0) << run.err;
    for (const char* name : {"x", "y"}) {
        SCOPED_TRACE(name);
        const std::string photo = Path({"album", std::string(name) + (name[0] == 'x' ? ".jpg" : ".jpeg")});
        const std::string single = Path({"single.png"});
        // The same photo converted alone gives the expected preview. single.png is overwritten in
        // each round, so it is compared before the next one.
        ASSERT_EQ(Convert({"-q", "-o", Path({"single.prc"}), "--preview", single, photo}).code, 0);
        EXPECT_EQ(ReadBytes(Path({"previews", std::string(name) + ".png"})), ReadBytes(single));
    }

    // Two photos of one name write one preview name: refused before anything is written.
    const std::string other = AddFolder({"other"});
    AddPhoto({"other", "x.jpg"}, 300, 300);
    const std::string elsewhere = AddFolder({"elsewhere"});
    run = Convert({"-d", elsewhere, "--preview", Path({"previews"}), album, other});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("is also"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(elsewhere)));

    // Nor over a file the run reads: here the note file.
    const std::string note = Path({"previews", "x.png"});
    // Replaces the preview left by the first run with a note file, at exactly the path where the
    // preview of album/x.jpg would go.
    WriteBytes(note, {'n'});
    run = Convert({"-d", elsewhere, "--note-file", note, "--preview", Path({"previews"}), album});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("the note file"), std::string::npos) << run.err;

    // A folder that is missing and not named as one is a file name: one photo only.
    run = Convert({"-d", elsewhere, "--preview", Path({"missing"}), album});
    // album stands for two photos, x.jpg and y.jpeg, one more than a single preview file can take.
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("--preview FILE.png takes one photo only"), std::string::npos) << run.err;
}

}  // namespace
