// tavirel-convert never writes over a file of its own run, reads only regular files, and names in its messages
// the files the user gave.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "platform/file_handle.h"
#include "support/convert_run.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace {

namespace fs = std::filesystem;
using namespace convert_test;

// '@' in a case's text stands for its folder (with a separator after it).
class CaseFolder {
  public:
    std::string Path(const std::string& text) const {
        std::string path;
        for (char c : text)
            path += c == '@' ? (folder_.Path() / "").string() : std::string(1, c);
        return path;
    }
    std::vector<std::string> Paths(const std::vector<std::string>& texts) const {
        std::vector<std::string> paths;
        for (const std::string& text : texts)
            paths.push_back(Path(text));
        return paths;
    }
    // A file of bytes at the name (relative to the folder), its folders made first.
    void Make(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        fs::create_directories((folder_.Path() / name).parent_path());
        WriteBytes(Path("@" + name), bytes);
    }
    // Every regular file under the folder (through symlinks to files), by name, with its bytes.
    std::map<std::string, std::vector<std::uint8_t>> Files() const {
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder_.Path()))
            if (entry.is_regular_file())
                files[entry.path().string()] = ReadBytes(entry.path().string());
        return files;
    }
    const fs::path& Root() const { return folder_.Path(); }

  private:
    TempFolder folder_;
};

struct Collision {
    std::vector<std::string> photos;  // JPEGs made for the case
    std::vector<std::string> older;   // files standing before the run, which must be left as they are
    std::vector<std::string> args;
    std::string message;  // the whole line after "tavirel-convert: "
};

// Every file is left as it was, nothing new appears, and the one line names both files.
void ExpectRefused(const CaseFolder& folder, const Collision& c) {
    const std::map<std::string, std::vector<std::uint8_t>> before = folder.Files();
    const RunResult run = Convert(folder.Paths(c.args));
    EXPECT_EQ(run.code, 2) << c.message;
    EXPECT_EQ(run.err, "tavirel-convert: " + folder.Path(c.message) + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(folder.Files() == before) << c.message;
}

void MakeFiles(const CaseFolder& folder, const Collision& c) {
    for (const std::string& photo : c.photos)
        folder.Make(photo, DetailedPhoto(200, 170));
    for (std::size_t i = 0; i < c.older.size(); ++i)
        folder.Make(c.older[i], std::vector<std::uint8_t>(100, static_cast<std::uint8_t>('a' + i)));
}

TEST(OutputSafety, AFileOfTheRunIsNeverWrittenOver) {
    const std::vector<Collision> cases = {
        {{"same.jpg"},
         {},
         {"-o", "@same.jpg", "@same.jpg"},
         "the output \"@same.jpg\" is also the photo \"@same.jpg\": refusing to write it"},
        {{"same.jpg"},
         {},
         {"-o", "@./same.jpg", "@same.jpg"},
         "the output \"@./same.jpg\" is also the photo \"@same.jpg\": refusing to write it"},
        {{"same.jpg"},
         {},
         {"--preview", "@same.jpg", "@same.jpg"},
         "the preview \"@same.jpg\" is also the photo \"@same.jpg\": refusing to write it"},
        {{"p.jpg"},
         {"x"},
         {"-o", "@x", "--preview", "@x", "@p.jpg"},
         "the preview \"@x\" is also the output \"@x\": refusing to write it"},
        // Files still to be made are told apart by their folder and name, however the folder is spelled.
        {{"p.jpg"},
         {},
         {"-o", "@y", "--preview", "@./y", "@p.jpg"},
         "the preview \"@./y\" is also the output \"@y\": refusing to write it"},
        {{"p.jpg"},
         {"sub/keep"},
         {"--preview", "@sub/../p.prc", "@p.jpg"},
         "the preview \"@sub/../p.prc\" is also the output \"@p.prc\" of \"@p.jpg\": refusing to write it"},
        {{"a/x.jpg", "b/x.jpg"},
         {},
         {"-j", "2", "-d", "@out/", "@a/x.jpg", "@b/x.jpg"},
         "the output \"@out/x.prc\" of \"@b/x.jpg\" is also the output \"@out/x.prc\" of \"@a/x.jpg\": refusing to "
         "write it"},
        {{"a/x.jpg", "b/x.jpg"},
         {"out/x.prc"},
         {"-d", "@out/", "@a/x.jpg", "@b/x.jpg"},
         "the output \"@out/x.prc\" of \"@b/x.jpg\" is also the output \"@out/x.prc\" of \"@a/x.jpg\": refusing to "
         "write it"},
        // The same photo twice writes one file twice.
        {{"p.jpg"},
         {"p.prc"},
         {"@p.jpg", "@p.jpg"},
         "the output \"@p.prc\" of \"@p.jpg\" is also the output \"@p.prc\" of \"@p.jpg\": refusing to write it"},
        {{"p.jpg"},
         {},
         {"@p.jpg", "@./p.jpg"},
         "the output \"@./p.prc\" of \"@./p.jpg\" is also the output \"@p.prc\" of \"@p.jpg\": refusing to write it"},
        {{"p.jpg"},
         {"n.txt"},
         {"--note-file", "@n.txt", "--preview", "@n.txt", "@p.jpg"},
         "the preview \"@n.txt\" is also the note file \"@n.txt\": refusing to write it"},
        {{"p.jpg"},
         {"n.txt"},
         {"--note-file", "@n.txt", "-o", "@./n.txt", "@p.jpg"},
         "the output \"@./n.txt\" is also the note file \"@n.txt\": refusing to write it"},
#ifdef _WIN32
        // One file for every case and either separator.
        {{"photo.jpg"},
         {},
         {"-o", "@PHOTO.JPG", "@photo.jpg"},
         "the output \"@PHOTO.JPG\" is also the photo \"@photo.jpg\": refusing to write it"},
        {{"a/X.jpg", "b/x.jpg"},
         {},
         {"-d", "@out", "@a\\X.jpg", "@b\\x.jpg"},
         "the output \"@out\\x.prc\" of \"@b\\x.jpg\" is also the output \"@out\\X.prc\" of \"@a\\X.jpg\": refusing "
         "to write it"},
        {{"a/X.jpg", "b/x.jpg"},
         {"out/x.prc"},
         {"-d", "@out", "@a\\X.jpg", "@b\\x.jpg"},
         "the output \"@out\\x.prc\" of \"@b\\x.jpg\" is also the output \"@out\\X.prc\" of \"@a\\X.jpg\": refusing "
         "to write it"},
        {{"p.jpg"},
         {},
         {"-o", "@out/Y.PRC", "--preview", "@OUT\\y.prc", "@p.jpg"},
         "the preview \"@OUT\\y.prc\" is also the output \"@out/Y.PRC\": refusing to write it"},
#endif
    };
    for (const Collision& c : cases) {
        CaseFolder folder;
        MakeFiles(folder, c);
        ExpectRefused(folder, c);
    }
}

#ifndef _WIN32
// A symlink to a file is that file, and a folder reached through a symlink holds the same files.
TEST(OutputSafety, SymlinksReachTheSameFile) {
    const std::vector<Collision> cases = {
        {{"p.jpg"},
         {},
         {"-o", "@p.jpg", "@link.jpg"},
         "the output \"@p.jpg\" is also the photo \"@link.jpg\": refusing to write it"},
        {{"p.jpg"},
         {},
         {"-o", "@link.jpg", "@p.jpg"},
         "the output \"@link.jpg\" is also the photo \"@p.jpg\": refusing to write it"},
        {{"sub/p.jpg"},
         {},
         {"-o", "@alias/p.jpg", "@sub/p.jpg"},
         "the output \"@alias/p.jpg\" is also the photo \"@sub/p.jpg\": refusing to write it"},
        {{"sub/p.jpg"},
         {},
         {"--preview", "@alias/p.prc", "@sub/p.jpg"},
         "the preview \"@alias/p.prc\" is also the output \"@sub/p.prc\" of \"@sub/p.jpg\": refusing to write it"},
    };
    for (const Collision& c : cases) {
        CaseFolder folder;
        MakeFiles(folder, c);
        fs::create_directory_symlink(folder.Root() / "sub", folder.Root() / "alias");
        fs::create_symlink(folder.Root() / c.photos[0], folder.Root() / "link.jpg");
        ExpectRefused(folder, c);
    }
}
#endif

// A photo under several names (the batch benchmark's symlinks) is converted once for each, into files of their own.
TEST(OutputSafety, APhotoMayBeReadUnderSeveralNames) {
    CaseFolder folder;
    folder.Make("p.jpg", DetailedPhoto(200, 170));
    folder.Make("out/old", {1, 2, 3});
    std::vector<std::string> args = {"-j", "3", "-d", folder.Path("@out")};
    for (int i = 0; i < 4; ++i) {
        const std::string name = "photo" + std::to_string(i) + ".jpg";
#ifdef _WIN32
        fs::copy_file(folder.Root() / "p.jpg", folder.Root() / name);
#else
        fs::create_symlink(folder.Root() / "p.jpg", folder.Root() / name);
#endif
        args.push_back(folder.Path("@" + name));
    }
    const RunResult run = Convert(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadBytes(folder.Path("@out/old")), (std::vector<std::uint8_t>{1, 2, 3}));
    for (int i = 0; i < 4; ++i) {
        const std::string title = "photo" + std::to_string(i);
        const RunResult alone = Convert({"--title", title, "-o", folder.Path("@alone.prc"), folder.Path("@p.jpg")});
        ASSERT_EQ(alone.code, 0) << alone.err;
        EXPECT_EQ(ReadBytes(folder.Path("@out/" + title + ".prc")), ReadBytes(folder.Path("@alone.prc"))) << title;
    }
}

// A photo refused by its type writes nothing, so its output clashes with no other: its type is told first.
TEST(OutputSafety, ATypeErrorIsToldBeforeAnOutputClash) {
    CaseFolder folder;
    const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0};
    folder.Make("dl.jfif", DetailedPhoto(200, 170));
    folder.Make("dl.jpe", gif);
    RunResult run = Convert(folder.Paths({"@dl.jfif", "@dl.jpe"}));
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, folder.Path("@dl.jpe is a GIF picture, not a JPEG\n"));
    EXPECT_EQ(run.out, folder.Path("@dl.jfif: 200 x 170 -> @dl.prc\n"));

    // Still a clash among the others: the type first, then the clash, and nothing written.
    folder.Make("a.jpg", gif);
    folder.Make("a.jpeg", DetailedPhoto(200, 170));
    folder.Make("a.jfif", DetailedPhoto(200, 170));
    run = Convert(folder.Paths({"@a.jpg", "@a.jpeg", "@a.jfif"}));
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, folder.Path("@a.jpg is a GIF picture, not a JPEG\ntavirel-convert: the output \"@a.prc\" of "
                                   "\"@a.jfif\" is also the output \"@a.prc\" of \"@a.jpeg\": refusing to write it\n"));
    EXPECT_FALSE(fs::exists(folder.Path("@a.prc")));
}

// The system's words for a file that is not there.
std::string NotFoundText() {
#ifdef _WIN32
    SetLastError(ERROR_FILE_NOT_FOUND);
#else
    errno = ENOENT;
#endif
    return platform::LastErrorText();
}

TEST(OutputSafety, MessagesNameTheFilesTheUserGave) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string line;       // a line of standard error, whole or as far as given
        std::string converted;  // the progress line of the good photo that follows, if any
    };
    const std::vector<Case> cases = {
        {{"@missing.jpg"}, 1, "@missing.jpg: cannot open: " + NotFoundText() + "\n", ""},
        // A folder stands for its photos: one without any is that argument's failure.
        {{"@folder.jpg", "@p.jpg"}, 1, "@folder.jpg: no photo in this folder\n", "@p.jpg: 200 x 170 -> @p.prc\n"},
        {{"@photos", "@p.jpg"}, 1, "@photos: no photo in this folder\n", "@p.jpg: 200 x 170 -> @p.prc\n"},
        {{"--note-file", "@folder.jpg", "@p.jpg"}, 2, "tavirel-convert: --note-file \"@folder.jpg\" is a folder\n", ""},
        // The files written are named, never the temporary files beside them.
        // A folder for the outputs that is not there is found before any photo is read.
        {{"-d", "@none/", "@p.jpg"}, 2, "tavirel-convert: -d/--output-dir \"@none/\" does not exist\n", ""},
        {{"-d", "@p.jpg", "@p.jpg"}, 2, "tavirel-convert: -d/--output-dir \"@p.jpg\" is not a folder\n", ""},
        {{"-o", "@p.jpg.prc/x.prc", "@p.jpg"}, 1, "@p.jpg: Cannot write \"@p.jpg.prc/x.prc\": ", ""},
        {{"--preview", "@none/p.png", "@p.jpg"}, 1, "@p.jpg: Cannot write \"@none/p.png\": ", ""},
#ifndef _WIN32
        {{"@null.jpg", "@p.jpg"}, 1, "@null.jpg: is not a regular file\n", "@p.jpg: 200 x 170 -> @p.prc\n"},
        {{"--note-file", "/dev/null", "@p.jpg"},
         2,
         "tavirel-convert: --note-file \"/dev/null\" is not a regular file\n",
         ""},
#endif
    };
    for (const Case& c : cases) {
        CaseFolder folder;
        folder.Make("p.jpg", DetailedPhoto(200, 170));
        folder.Make("p.jpg.prc", {7});  // a file where a folder is wanted
        fs::create_directory(folder.Root() / "folder.jpg");
        fs::create_directory(folder.Root() / "photos");
#ifndef _WIN32
        fs::create_symlink("/dev/null", folder.Root() / "null.jpg");
#endif
        const RunResult run = Convert(folder.Paths(c.args));
        const std::string line = folder.Path(c.line);
        EXPECT_EQ(run.code, c.code) << line;
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(".tmp"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Reading JPEG error"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, folder.Path(c.converted));
    }
}

#ifndef _WIN32
// Runs the command; should it wait on fifo, the FIFO's other end is opened after a while, so that the test fails
// rather than hangs.
RunResult ConvertBesideFifo(const std::string& fifo, const std::vector<std::string>& args) {
    std::future<RunResult> run = std::async(std::launch::async, Convert, args);
    if (run.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "blocked on the FIFO";
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }
    return run.get();
}

TEST(OutputSafety, AFifoIsRefusedWithoutWaiting) {
    CaseFolder folder;
    folder.Make("p.jpg", DetailedPhoto(200, 170));
    const std::string fifo = folder.Path("@fifo.jpg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

    RunResult run = ConvertBesideFifo(fifo, {fifo, folder.Path("@p.jpg")});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, fifo + ": is not a regular file\n");
    EXPECT_TRUE(fs::exists(folder.Path("@p.prc"))) << "the batch stopped";
    EXPECT_FALSE(fs::exists(folder.Path("@fifo.prc")));

    run = ConvertBesideFifo(fifo, {"--note-file", fifo, folder.Path("@p.jpg")});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "tavirel-convert: --note-file \"" + fifo + "\" is not a regular file\n");
}
#endif

}  // namespace
