// The HotSync Manager restart against the stand-in HotSync Manager, under Wine.
#include "conduit_setup/hotsync_manager_restart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry_store.h"
#include "settings/registry_key.h"
#include "settings/registry_paths.h"
#include "support/temp_folder.h"

namespace {

constexpr DWORD kPatienceMs = 10000;

std::string StandInProgram() {
    std::array<char, MAX_PATH> self{};
    DWORD length = GetModuleFileNameA(nullptr, self.data(), static_cast<DWORD>(self.size()));
    std::string path(self.data(), length);
    return path.substr(0, path.find_last_of('\\') + 1) + "hotsync_manager_stand_in.exe";
}

// Waits for the process behind a window to end; false when it is still there after the patience.
bool WaitForEndOf(HWND window) {
    // Stays 0 when the window has already gone.
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    // No process can be opened under this id, which counts as ended.
    if (process == nullptr)
        return true;
    bool ended = WaitForSingleObject(process, kPatienceMs) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

DWORD ProcessOf(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    return id;
}

class RestartTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CleanRegistry();
        // Set in this process and inherited by its children, so a copy started by the restart
        // writes to the same log as the first.
        SetEnvironmentVariableA("TAVIREL_STAND_IN_LOG", log_.c_str());
        SetHotSyncPath(StandInProgram());
    }

    void TearDown() override {
        // End every stand-in still running, the restarted ones included.
        for (HWND window = FindHotSyncManager(); window != nullptr; window = FindHotSyncManager()) {
            PostMessageA(window, WM_CLOSE, 0, 0);
            if (!WaitForEndOf(window))
                break;
        }
        CleanRegistry();
    }

    // Deletes the whole tree for the current user. Tests also call it midway to take "HotSyncPath"
    // away.
    static void CleanRegistry() {
        platform::DeleteRegistryTree(platform::GetRegistryRoot(platform::RegistryRoot::CurrentUser),
                                     "Software\\U.S. Robotics");
    }

    static void SetHotSyncPath(const std::string& path) {
        CRegistryKey core(kCurrentUser, kPilotCoreKeyPath, true);
        ASSERT_TRUE(core.IsOpen());
        ASSERT_EQ(core.WriteString(path.c_str(), "HotSyncPath"), 0);
    }

    // Starts a stand-in that answers the shut-down message with reply; its process id.
    DWORD StartStandIn(int reply) {
        // Must come before the start, because a process receives its environment when it is
        // created.
        SetEnvironmentVariableA("TAVIREL_STAND_IN_REPLY", std::to_string(reply).c_str());
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        std::string program = StandInProgram();
        if (!CreateProcessA(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started))
            return 0;
        WaitForInputIdle(started.hProcess, kPatienceMs);
        // Being idle does not yet mean that the window can be found, so this looks for it for up
        // to 100 x 50 ms, 5 seconds.
        for (int i = 0; i < 100 && FindHotSyncManager() == nullptr; ++i)
            Sleep(50);
        // Closing the handles does not end the process; TearDown finds it again by its window.
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        return started.dwProcessId;
    }

    std::vector<std::string> LogLines() const {
        std::ifstream in(log_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    testing_support::TempFolder folder_;
    // Initialised from folder_, so it has to stay declared after it.
    std::string log_ = folder_.File("stand-in.log");
};

TEST_F(RestartTest, NoHotSyncManagerWindowMeansNothingReadSentOrStarted) {
    ASSERT_FALSE(IsHotSyncManagerRunning());
    EXPECT_TRUE(RestartHotSyncManager());
    CleanRegistry();  // without "HotSyncPath" the answer would be false had it been read
    EXPECT_TRUE(RestartHotSyncManager());
    // Gives a copy started by mistake time to write its line before the log is checked.
    Sleep(300);
    EXPECT_TRUE(LogLines().empty());
    EXPECT_FALSE(IsHotSyncManagerRunning());
}

TEST_F(RestartTest, ReplyZeroStartsNothing) {
    const DWORD first = StartStandIn(0);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(IsHotSyncManagerRunning());
    EXPECT_TRUE(RestartHotSyncManager());
    // The whole log is compared, so a second start or a second question would show.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"started " + std::to_string(first), "asked 1 0"}));
    EXPECT_EQ(ProcessOf(FindHotSyncManager()), first);
}

TEST_F(RestartTest, ConsentingReplyStartsHotSyncPathAgain) {
    const DWORD first = StartStandIn(1);
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(RestartHotSyncManager());
    // The first copy ends on its own after consenting; the one running then is the new start.
    HWND window = nullptr;
    // Looks for up to 10 seconds for a window of another process, passing over the first copy
    // while it is still closing.
    for (int i = 0; i < 200; ++i) {
        window = FindHotSyncManager();
        if (window != nullptr && ProcessOf(window) != first)
            break;
        Sleep(50);
    }
    ASSERT_NE(window, nullptr);
    const DWORD second = ProcessOf(window);
    // The loop can also run out with the first copy's window in hand, which this catches.
    EXPECT_NE(second, first);
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "started " + std::to_string(first));
    EXPECT_EQ(lines[1], "asked 1 0");
    // Searched for instead of taken by position, so other lines may stand before it.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "started " + std::to_string(second)), lines.end());
}

TEST_F(RestartTest, MissingHotSyncPathSendsNothing) {
    const DWORD first = StartStandIn(1);
    ASSERT_NE(first, 0u);
    CleanRegistry();
    EXPECT_FALSE(RestartHotSyncManager());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"started " + std::to_string(first)}));
    EXPECT_EQ(ProcessOf(FindHotSyncManager()), first);
}

TEST_F(RestartTest, HotSyncPathIsReadIntoTheCallersBufferOnly) {
    std::array<char, MAX_PATH> path{};
    ASSERT_TRUE(GetHotSyncPath(path.data(), path.size()));
    EXPECT_EQ(std::string(path.data()), StandInProgram());
    // Far longer than the 8 bytes below, so the read fails and must leave the caller's text as it
    // was.
    SetHotSyncPath(std::string(300, 'x'));
    std::array<char, 8> small = {'k', 'e', 'e', 'p', '\0'};
    EXPECT_FALSE(GetHotSyncPath(small.data(), small.size()));
    EXPECT_STREQ(small.data(), "keep");
}

}  // namespace
