// Opening a link's target through the registry store: the in-memory one natively, the real registry under Wine;
// the shell and the command runner recorded instead of reaching the system.
#include "ui/controls/link_target.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/page_association.h"

namespace {

using platform::RegistryRoot;
using testing_support::ScopedPageAssociation;
using testing_support::SetDefaultText;
using testing_support::SetDefaultValue;

// Every key the QueryDefaultValue test writes lies below this one, under CurrentUser. Its parent
// is the key that test deletes at its end, so a base moved elsewhere would leave its keys behind.
constexpr char kTestBase[] = "Software\\Tavirel Tests\\Link target";

// A launcher whose shell and command runner answer as the test says and record what they were given.
class RecordingLauncher : public link_target::Launcher {
  public:
    // Both default answers lie above 32, the range in which ShellExecute and WinExec report
    // success. A test that sets neither sees the link opened by the shell and nothing run.
    int shellResult = 42;
    int runResult = 33;
    std::vector<std::string> shellTargets;
    std::vector<std::string> commandLines;
    // Shared by both calls, in the order they come: one entry when the shell opens the target, two
    // after a fallback, the shell's first.
    std::vector<int> shows;

    int Shell(const std::string& target, int show) override {
        shellTargets.push_back(target);
        shows.push_back(show);
        return shellResult;
    }
    int RunCommand(const std::string& commandLine, int show) override {
        commandLines.push_back(commandLine);
        shows.push_back(show);
        return runResult;
    }
};

TEST(LinkTarget, OpenFallsBackToThePageAssociation) {
    // An empty commandLines means that the runner must not be called. The first case has a command
    // registered and still expects none, because the shell answered 42; with 31 the command is run
    // and its 33 becomes the result.
    const struct {
        const char* name;
        int shellResult;
        std::optional<std::string> command;
        int runResult;
        int expected;
        std::vector<std::string> commandLines;
    } cases[] = {
        {"the shell opens it", 42, "\"C:\\Browser\\b.exe\" \"%1\"", 33, 42, {}},
        {"the page program gets it",
         31,
         "\"C:\\Browser\\b.exe\" \"%1\"",
         33,
         33,
         {"\"C:\\Browser\\b.exe\"  http://t.example/"}},
        {"the page program fails too", 2, "b.exe %1", 2, 2, {"b.exe  http://t.example/"}},
        {"no open command", 31, std::nullopt, 33, 31, {}},
    };
    constexpr int kShowNormal = 1;
    for (const auto& c : cases) {
        // Made anew for each case and alive until that case's checks are done, so the command is
        // in place when the target is opened.
        const ScopedPageAssociation association(c.command);
        RecordingLauncher launcher;
        launcher.shellResult = c.shellResult;
        launcher.runResult = c.runResult;
        EXPECT_EQ(link_target::OpenLinkTarget("http://t.example/", kShowNormal, launcher), c.expected) << c.name;
        // The shell is asked exactly once in every case, with the address unchanged, even where
        // the page program takes over.
        EXPECT_EQ(launcher.shellTargets, std::vector<std::string>{"http://t.example/"}) << c.name;
        EXPECT_EQ(launcher.commandLines, c.commandLines) << c.name;
        for (int show : launcher.shows)
            EXPECT_EQ(show, kShowNormal) << c.name;
    }
}

TEST(LinkTarget, AnEmptyPageTypeLeavesTheShellsResult) {
    const ScopedPageAssociation association(std::string("b.exe %1"));
    // Set after the association, so that the empty type is what stands when the link is opened. A
    // command is registered, so an empty commandLines comes from the type and not from a lacking
    // command.
    SetDefaultText(RegistryRoot::ClassesRoot, ".htm", "");
    RecordingLauncher launcher;
    launcher.shellResult = 31;
    EXPECT_EQ(link_target::OpenLinkTarget("http://t.example/", 1, launcher), 31);
    EXPECT_TRUE(launcher.commandLines.empty());
}

TEST(LinkTarget, AssociationCommandLineCutsAtThePlaceholder) {
    // The text before the placeholder is kept, then a space and the target follow. "b.exe %1" is
    // cut to "b.exe ", which gives two spaces before T; without a placeholder nothing is cut and
    // there is one.
    const struct {
        const char* command;
        const char* expected;
    } cases[] = {
        {"\"C:\\Browser\\b.exe\" \"%1\"", "\"C:\\Browser\\b.exe\"  T"},
        {"b.exe %1", "b.exe  T"},
        {"b.exe -nohome", "b.exe -nohome T"},
        // The quoted placeholder wins over an earlier bare one.
        {"b.exe %1 \"%1\"", "b.exe %1  T"},
        {"", " T"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(link_target::AssociationCommandLine(c.command, "T"), c.expected) << c.command;
}

TEST(LinkTarget, ErrorTextByCode) {
    // The texts are compared exactly, line feeds and the trailing space of code 26 included. Codes
    // without a text of their own, such as 4, negative ones and 33, get the number put into the
    // unknown error text.
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "The operating system is out\nof memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied\naccess to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred. "},
        {27, "The filename association is\nincomplete or invalid."},
        {28, "The DDE transaction could not\nbe completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The DDE transaction could not\nbe completed because other DDE transactions\nwere being processed."},
        {31, "There is no application associated\nwith the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
        {4, "Unknown Error (4) occurred."},
        {-1, "Unknown Error (-1) occurred."},
        {33, "Unknown Error (33) occurred."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(link_target::OpenErrorText(c.code), c.text) << c.code;
}

TEST(LinkTarget, QueryDefaultValue) {
    const std::string base = kTestBase;
    // The size is given apart from the data, so a case can store its text with the terminator
    // ("htmlfile" in 9 bytes) or without it ("open" in 4).
    const auto set = [&](const char* subkey, platform::RegistryType type, const void* data, std::uint32_t size) {
        SetDefaultValue(RegistryRoot::CurrentUser, base + "\\" + subkey, type, data, size);
    };
    // The limit is 1024 characters, not counting a terminator. This text with its terminator and
    // the unterminated one of 1025 characters both take 1025 bytes, yet only this one is returned.
    const std::string fits(1024, 'f');
    const std::string tooLong(1025, 'x');
    const std::string unterminatedTooLong(1025, 'u');
    const std::uint32_t number = 7;
    using platform::RegistryType;
    set("text", RegistryType::String, "htmlfile", 9);
    set("expand", RegistryType::ExpandString, "%ProgramFiles%", 15);
    set("unterminated", RegistryType::String, "open", 4);
    set("fits", RegistryType::String, fits.c_str(), static_cast<std::uint32_t>(fits.size() + 1));
    set("too long", RegistryType::String, tooLong.c_str(), static_cast<std::uint32_t>(tooLong.size() + 1));
    set("unterminated too long", RegistryType::String, unterminatedTooLong.c_str(),
        static_cast<std::uint32_t>(unterminatedTooLong.size()));
    set("number", RegistryType::Number, &number, sizeof number);
    set("no value", RegistryType::String, nullptr, 0);

    const auto query = [&](const char* subkey) {
        return link_target::QueryDefaultValue(RegistryRoot::CurrentUser, base + "\\" + subkey);
    };
    EXPECT_EQ(query("text"), "htmlfile");
    // The variable's name comes back as stored, not expanded.
    EXPECT_EQ(query("expand"), "%ProgramFiles%");
    EXPECT_EQ(query("unterminated"), "open");
    EXPECT_EQ(query("fits"), fits);
    EXPECT_EQ(query("too long"), std::nullopt);
    EXPECT_EQ(query("unterminated too long"), std::nullopt);
    EXPECT_EQ(query("number"), std::nullopt);
    EXPECT_EQ(query("no value"), std::nullopt);
    EXPECT_EQ(query("missing"), std::nullopt);

    // The checks above are EXPECT and not ASSERT, so a failed one does not return early and the
    // keys are still removed.
    platform::DeleteRegistryTree(platform::GetRegistryRoot(RegistryRoot::CurrentUser), "Software\\Tavirel Tests");
}

}  // namespace
