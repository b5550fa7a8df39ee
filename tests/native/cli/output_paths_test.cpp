// Where tavirel-convert's outputs land: through symbolic links to their targets, straight into FIFOs and devices,
// to standard output with -o - and --preview -, and on Windows into NUL; never a link, pipe or device replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/replacing_write.h"
#include "support/convert_run.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#endif

namespace {

namespace fs = std::filesystem;
using namespace convert_test;

class OutputPaths : public ::testing::Test {
  protected:
    void SetUp() override { WriteBytes(photo_, DetailedPhoto(240, 180)); }
    // What -o writes to a plain new file, with extra options.
    std::vector<std::uint8_t> Plain(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = extra;
        args.insert(args.end(),
                    {"-q", "-o", folder_.File("plain.prc"), "--preview", folder_.File("plain.png"), photo_});
        const RunResult run = Convert(args);
        EXPECT_EQ(run.code, 0) << run.err;
        return ReadBytes(folder_.File("plain.prc"));
    }
    TempFolder folder_;
    const std::string photo_ = folder_.File("photo.jpg");
};

std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(OutputPaths, StandardOutputCarriesTheSameBytesAsAFile) {
    const std::vector<std::uint8_t> file = Plain({"--levels", "16"});
    const std::vector<std::uint8_t> png = ReadBytes(folder_.File("plain.png"));
    ASSERT_FALSE(file.empty());

    RunResult run = Convert({"--levels", "16", "-o", "-", photo_});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, AsText(file));
    // The progress line goes to standard error, which then holds nothing else.
    EXPECT_EQ(run.err, photo_ + ": 240 x 180 -> standard output\n");
    EXPECT_FALSE(fs::exists("-"));

    run = Convert({"--levels", "16", "-o", folder_.File("beside.prc"), "--preview", "-", photo_});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, AsText(png));
    EXPECT_EQ(ReadBytes(folder_.File("beside.prc")), file);
    EXPECT_EQ(run.err, photo_ + ": 240 x 180 -> " + folder_.File("beside.prc") + ", preview to standard output\n");

    // Two outputs on one stream, or several photos' files, are refused before anything is read.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-o", "-", "--preview", "-", photo_}, {"-o", "-", photo_, photo_}}) {
        run = Convert(args);
        EXPECT_EQ(run.code, 2) << run.err;
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(run.err.rfind("tavirel-convert: ", 0), 0u) << run.err;
    }
    // A photo that fails writes nothing there.
    WriteBytes(folder_.File("cut.jpg"), std::vector<std::uint8_t>(file.begin(), file.begin() + 10));
    run = Convert({"-o", "-", folder_.File("cut.jpg")});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.empty());
}

#ifndef _WIN32

bool IsLink(const std::string& path) {
    return fs::is_symlink(fs::symlink_status(path));
}

// A link is written through to its final target, relative or absolute, one link or a chain, the target existing
// or still to be made; the links stay links and nothing is left beside them.
TEST_F(OutputPaths, ALinkIsWrittenThroughToItsTarget) {
    const std::vector<std::uint8_t> file = Plain();
    const std::vector<std::uint8_t> png = ReadBytes(folder_.File("plain.png"));
    fs::create_directory(folder_.Path() / "real");
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> links;  // link -> what it says, in order made
        std::string target;                                      // the file that gets the bytes
        bool target_exists;
    };
    const std::vector<Case> cases = {
        {"absolute", {{"a.prc", folder_.File("real/a-target")}}, "real/a-target", true},
        {"relative", {{"b.prc", "real/b-target"}}, "real/b-target", true},
        {"a chain", {{"real/c-step", "c-target"}, {"c.prc", "real/c-step"}}, "real/c-target", true},
        {"dangling", {{"d.prc", "real/d-target"}}, "real/d-target", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.target_exists)
            WriteBytes(folder_.File(c.target), {9, 9, 9});
        for (const auto& [link, says] : c.links)
            fs::create_symlink(says, folder_.Path() / link);
        const std::string output = folder_.File(c.links.back().first);
        const std::string preview = output + ".png";
        fs::create_symlink(c.target + ".png", folder_.Path() / (c.links.back().first + ".png"));
        const RunResult run = Convert({"-o", output, "--preview", preview, photo_});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(ReadBytes(folder_.File(c.target)), file);
        EXPECT_EQ(ReadBytes(folder_.File(c.target + ".png")), png);
        for (const auto& link : c.links)
            EXPECT_TRUE(IsLink(folder_.File(link.first))) << link.first;
        EXPECT_TRUE(IsLink(preview));
        EXPECT_FALSE(fs::exists(folder_.File(c.target + ".tmp")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(output + ".tmp")));
    }

    // -d outputs through a link too; a folder named by a link is refused as a folder.
    fs::create_directory(folder_.Path() / "out");
    fs::create_symlink("../real/e-target", folder_.Path() / "out" / "photo.prc");
    RunResult run = Convert({"-d", folder_.File("out"), photo_});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadBytes(folder_.File("real/e-target")), file);
    EXPECT_TRUE(IsLink(folder_.File("out/photo.prc")));
    fs::create_directory_symlink("real", folder_.Path() / "folder.prc");
    run = Convert({"-o", folder_.File("folder.prc"), photo_});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("Cannot write \"" + folder_.File("folder.prc") + "\": is a folder"), std::string::npos)
        << run.err;
    EXPECT_TRUE(IsLink(folder_.File("folder.prc")));

    // A link to the photo is still the photo.
    fs::create_symlink("photo.jpg", folder_.Path() / "self.prc");
    run = Convert({"-o", folder_.File("self.prc"), photo_});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("is also the photo"), std::string::npos) << run.err;
}

// A named pipe gets the bytes straight, read at its other end, and stays a pipe.
TEST_F(OutputPaths, AFifoIsWrittenIntoAndStaysAFifo) {
    const std::vector<std::uint8_t> file = Plain();
    const std::string fifo = folder_.File("pipe.prc");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    std::vector<std::uint8_t> received;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), {});
    });
    const RunResult run = Convert({"-o", fifo, photo_});
    // Should the run have ended without opening the pipe, the reader is let go rather than left waiting.
    if (const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
        ::close(writer);
    reader.join();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(received, file);
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(fs::exists(fifo + ".tmp"));
}

// Runs body in a child process of its own user and mount namespace, where it may bind devices and mount
// read-only; the child's exit code is body's. Skips, with the reason, where the system gives no such namespace.
int InPrivateMounts(const std::function<int()>& body) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        char reason = 0;
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            reason = 'u';
        else {
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                reason = 'm';
        }
        (void)!::write(ready[1], &reason, 1);
        ::close(ready[1]);
        if (reason != 0)
            ::_exit(77);
        ::_exit(body());
    }
    ::close(ready[1]);
    char reason = 0;
    (void)!::read(ready[0], &reason, 1);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The device node itself (as root, or in a namespace, -o /dev/null once replaced the node): written into, kept.
TEST_F(OutputPaths, ADeviceIsWrittenIntoAndKept) {
    const std::string device = folder_.File("device.prc");
    WriteBytes(device, {});
    const int code = InPrivateMounts([&] {
        if (::mount("/dev/null", device.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 3;
        const RunResult run = Convert({"-o", device, "--preview", device + ".png", photo_});
        struct stat st {};
        if (run.code != 0 || ::lstat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
            return 4;
        return fs::exists(device + ".tmp") ? 5 : 0;
    });
    if (code == 77 || code == 3)
        GTEST_SKIP() << "no private mount namespace here to bind a device in (unshare or mount refused)";
    EXPECT_EQ(code, 0) << "3 no bind, 4 the conversion failed or the node was replaced, 5 a file left beside";
    EXPECT_TRUE(ReadBytes(device).empty()) << "the bytes went to the file under the device";
}

// A folder that cannot be made is the disk's failure, told in the system's words: exit 1, not a bad argument.
TEST_F(OutputPaths, ASiteFolderThatCannotBeMadeSaysWhy) {
    const std::string locked = folder_.File("locked");
    fs::create_directory(locked);
    const int code = InPrivateMounts([&] {
        if (::mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, locked.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            return 3;
        const RunResult run = Convert({"--photo-of-the-day", "-d", locked + "/site", photo_});
        const bool said = run.err == "tavirel-convert: cannot make the folder \"" + locked +
                                         "/site\": " + std::strerror(EROFS) + "\n";
        return run.code == 1 && said ? 0 : 4;
    });
    if (code == 77 || code == 3)
        GTEST_SKIP() << "no private mount namespace here to mount a read-only folder in";
    EXPECT_EQ(code, 0) << "4: not exit 1 with \"Read-only file system\"";
}

#else

// NUL and CON are devices whatever folder they seem to be in: written into, never a file made beside them.
TEST_F(OutputPaths, NulIsWrittenIntoAndNoFileIsMade) {
    for (const std::string& name : {std::string("NUL"), std::string("nul"), folder_.File("NUL")}) {
        const RunResult run = Convert({"-q", "-o", name, photo_});
        EXPECT_EQ(run.code, 0) << name << ": " << run.err;
    }
    const RunResult run = Convert({"-q", "-o", folder_.File("out.prc"), "--preview", "NUL", photo_});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder_.File("out.prc")));
    EXPECT_FALSE(fs::exists(folder_.File("NUL.tmp")));
    EXPECT_FALSE(fs::exists("NUL.tmp"));
}

TEST(WriteTargets, DeviceNamesAreStreamsInAnyFolderAndCase) {
    for (const char* name : {"NUL", "nul", "CON", "Con", "C:\\photos\\NUL", "NUL.prc", "nul ", "AUX", "PRN", "COM1",
                             "lpt9", "CONOUT$", "\\\\.\\pipe\\photos"}) {
        EXPECT_EQ(platform::ResolveWriteTarget(name).kind, platform::WriteTargetKind::Stream) << name;
    }
    for (const char* name : {"NULL", "CONSOLE", "COM0", "COM10", "a_nul", "nul_photo.prc"})
        EXPECT_NE(platform::ResolveWriteTarget(name).kind, platform::WriteTargetKind::Stream) << name;
}

// A symbolic link is written through to its target, as far as the system makes and reports links.
TEST_F(OutputPaths, ALinkIsWrittenThroughToItsTarget) {
    const std::vector<std::uint8_t> file = Plain();
    WriteBytes(folder_.File("target.prc"), {9, 9, 9});
    // Made by the system's own call (the C++ library here makes none); unprivileged where the system allows it.
    constexpr DWORD kAllowUnprivileged = 0x2;
    using CreateLinkFn = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    const auto CreateSymbolicLinkW = reinterpret_cast<CreateLinkFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
    if (CreateSymbolicLinkW == nullptr)
        GTEST_SKIP() << "this system has no CreateSymbolicLinkW";
    const std::wstring link = (folder_.Path() / "link.prc").wstring();
    if (!CreateSymbolicLinkW(link.c_str(), (folder_.Path() / "target.prc").wstring().c_str(), kAllowUnprivileged) &&
        !CreateSymbolicLinkW(link.c_str(), (folder_.Path() / "target.prc").wstring().c_str(), 0))
        GTEST_SKIP() << "this system makes no symbolic link here (error " << GetLastError() << ")";
    // Wine 8 makes a link that its own calls then cannot see: there is nothing to test.
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "this system makes a symbolic link that it then does not report (error " << GetLastError()
                     << ")";
    const bool reported = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const RunResult run = Convert({"-o", folder_.File("link.prc"), photo_});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadBytes(folder_.File("target.prc")), file);
    if (reported) {
        EXPECT_NE(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u) << "the link was replaced";
    }
    // Written again through the link, the target changes again: the link still leads there.
    WriteBytes(folder_.File("target.prc"), {9, 9, 9});
    ASSERT_EQ(Convert({"-q", "-o", folder_.File("link.prc"), photo_}).code, 0);
    EXPECT_EQ(ReadBytes(folder_.File("target.prc")), file);
    EXPECT_FALSE(fs::exists(folder_.File("target.prc.tmp")));
}

#endif

}  // namespace
