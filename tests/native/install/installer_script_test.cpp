// The setup script's names against the program's: the single-instance mutex it waits for and the registry keys
// it reads and removes must be the ones the program itself uses, or setup would miss a running copy or leave
// the settings behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/converter_app.h"
#include "settings/registry_paths.h"

namespace {

// Every `!define NAME "value"` of the script.
std::map<std::string, std::string> ScriptDefines() {
    std::ifstream script(TAVIREL_INSTALLER_SCRIPT);
    EXPECT_TRUE(script) << TAVIREL_INSTALLER_SCRIPT;
    std::map<std::string, std::string> defines;
    std::string line;
    while (std::getline(script, line)) {
        std::istringstream words(line);
        std::string keyword;
        std::string name;
        if (!(words >> keyword >> name) || keyword != "!define")
            continue;
        const std::size_t open = line.find('"');
        const std::size_t close = open == std::string::npos ? open : line.find('"', open + 1);
        if (close != std::string::npos)
            defines[name] = line.substr(open + 1, close - open - 1);
    }
    return defines;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

TEST(InstallerScript, NamesTheProgramsMutexAndKeys) {
    const std::map<std::string, std::string> defines = ScriptDefines();
    ASSERT_EQ(defines.count("INSTANCE_MUTEX"), 1u);
    EXPECT_EQ(defines.at("INSTANCE_MUTEX"), kInstanceMutexName);

    ASSERT_EQ(defines.count("CORE_KEY"), 1u);
    EXPECT_EQ(defines.at("CORE_KEY"), kPilotCoreKeyPath);

    // The uninstaller removes the key the settings live in; registry names compare without case.
    ASSERT_EQ(defines.count("SETTINGS_KEY"), 1u);
    const std::string settings = Lower(defines.at("SETTINGS_KEY"));
    const std::string ours = Lower(kSettingsKeyPath);
    EXPECT_EQ(ours.compare(0, settings.size() + 1, settings + "\\"), 0) << ours << " is not under " << settings;
}

}  // namespace
