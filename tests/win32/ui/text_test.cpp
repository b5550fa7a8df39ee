// The main window with names in any script and the handheld's character set: the quoted command line, folders
// and files in Cyrillic and Japanese, the title taken from them, refused titles and notes, and where the file
// dialogs start.
#include <windows.h>

#include <shlobj.h>

#include <filesystem>
#include <string>
#include <utility>

#include "handheld_file/image_file_layout.h"
#include "platform/handheld_charset.h"
#include "platform/system_text.h"
#include "settings/registry_paths.h"
#include "support/script_names.h"
#include "support/users_dat_builder.h"
#include "ui/resource_ids.h"
#include "win32/ui/ui_fixture.h"

namespace ui_testing {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::User;
using testing_support::UsersDatBuilder;

using testing_support::kCyrillicFolder;
using testing_support::kJapaneseName;
using testing_support::kJapanesePhoto;

class TextTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        if (platform::HandheldCharset().Name() != "WINDOWS-1252")
            GTEST_SKIP() << "the ANSI code page is " << platform::HandheldCharset().Name();
        OpenWindow();
        fs::create_directory(fs::u8path(folder_.File(kCyrillicFolder)));
        photo_ = WriteJpeg(std::string(kCyrillicFolder) + "\\" + kJapanesePhoto, 320, 240);
    }
    // The box's text through the wide call, in UTF-8.
    void SetBoxText(HWND box, const std::string& text) { SetWindowTextW(box, platform::Utf8ToWide(text).c_str()); }
    std::string photo_;
};

TEST(ProgramArgument, OnePairOfQuotesAroundTheWholeIsRemoved) {
    struct Case {
        const char* line;
        const char* path;
    };
    for (const Case& c : {
             Case{"\"C:\\My Photos\\beach.jpg\"", "C:\\My Photos\\beach.jpg"},
             Case{"C:\\My Photos\\beach.jpg", "C:\\My Photos\\beach.jpg"},  // taken as it is, blanks and all
             Case{"\"\"", ""},
             Case{"\"", "\""},
             Case{"\"a.jpg\" \"b.jpg\"", "a.jpg\" \"b.jpg"},  // only the pair around the whole
             Case{"\"a.jpg", "\"a.jpg"},
         })
        EXPECT_EQ(ProgramArgument(c.line), c.path) << c.line;
}

TEST_F(TextTest, APhotoInACyrillicFolderWithAJapaneseNameLoadsAndSaves) {
    DropFiles(Window().GetHwnd(), {photo_});
    ASSERT_TRUE(Window().boxes.empty()) << Window().boxes[0].text;
    EXPECT_EQ(Window().GetItemText(ids::kFilePath), photo_);
    // 日本 has no place in Windows-1252: the title from the file name holds '_' for it.
    EXPECT_EQ(Window().GetItemText(ids::kTitle), "na\xC3\xAFve __");

    const std::string saved = folder_.File(std::string(kCyrillicFolder) + "\\" + kJapaneseName + ".prc");
    Window().savePath = saved;
    Click(Item(ids::kSave));
    ASSERT_TRUE(Window().boxes.empty()) << Window().boxes[0].text;
    // Save starts in the photo's own folder.
    EXPECT_EQ(Window().saveFolders, std::vector<std::string>{folder_.File(kCyrillicFolder) + "\\"});
    const std::vector<std::uint8_t> file = ReadBytes(saved);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())), "na\xEFve___");
}

TEST_F(TextTest, ATitleOrNoteTheHandheldCannotShowIsRefusedAndNothingIsWritten) {
    Install(UsersDatBuilder().Add(User(7, "Alice", "AliceF")).Bytes());
    MakeKey(kPilotHotSyncManagerKeyPath);
    Load(photo_);
    const std::string saved = folder_.File("saved.prc");
    const std::string queued = CorePath() + "AliceF\\install\\";
    struct Case {
        const char* title;
        const char* note;
        const char* message;
    };
    for (const Case& c : {
             Case{"Tokyo \xE6\x97\xA5", "",
                  "The title holds U+65E5 '\xE6\x97\xA5', a character the handheld cannot show: its character set "
                  "(WINDOWS-1252) has no such character."},
             Case{"fine", "a\r\n\xD0\x96", "The note holds U+0416 '\xD0\x96', a character the handheld cannot show"},
         }) {
        SetBoxText(Item(ids::kTitle), c.title);
        SetBoxText(Window().GetNotePage().GetItem(ids::kNoteBox), c.note);
        // Each button's box says what it left undone.
        for (const auto& [button, undone] : {std::pair<int, std::string>{ids::kSave, "; nothing was saved."},
                                             {ids::kSendToHotSync, "; nothing was queued for HotSync."}}) {
            Window().boxes.clear();
            Window().savePath = saved;
            Click(Item(button));
            ASSERT_EQ(Window().boxes.size(), 1u) << c.title;
            const std::string& text = Window().boxes[0].text;
            EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
            EXPECT_TRUE(text.size() >= undone.size() &&
                        text.compare(text.size() - undone.size(), undone.size(), undone) == 0)
                << text;
            EXPECT_EQ(Window().boxes[0].caption, "Error Occured!!!");
            EXPECT_EQ(Window().boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
        }
        EXPECT_TRUE(Window().proposedNames.empty()) << "no Save dialog is offered";
        EXPECT_FALSE(fs::exists(fs::u8path(saved)));
        EXPECT_FALSE(fs::exists(fs::u8path(queued)));
    }

    // Letters of Windows-1252 go through, converted: é is one byte on the handheld.
    SetBoxText(Item(ids::kTitle), "caf\xC3\xA9");
    SetBoxText(Window().GetNotePage().GetItem(ids::kNoteBox), "\xE2\x82\xAC 5");
    Window().boxes.clear();
    Click(Item(ids::kSave));
    ASSERT_TRUE(Window().boxes.empty()) << Window().boxes[0].text;
    const std::vector<std::uint8_t> file = ReadBytes(saved);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data())), "caf\xE9");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + image_file::kNoteOffset)), "\x80 5");
}

TEST_F(TextTest, OpenStartsInThePicturesFolderThenInTheLastPhotosFolder) {
    wchar_t pictures[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES, nullptr, SHGFP_TYPE_CURRENT, pictures), S_OK);
    Click(Item(ids::kOpen));
    EXPECT_EQ(Window().openFolders, std::vector<std::string>{platform::WideToUtf8(pictures)});

    Window().openPath = photo_;
    Click(Item(ids::kOpen));
    ASSERT_TRUE(Window().boxes.empty()) << Window().boxes[0].text;
    EXPECT_EQ(Window().GetItemText(ids::kFilePath), photo_);
    Click(Item(ids::kOpen));
    ASSERT_EQ(Window().openFolders.size(), 3u);
    EXPECT_EQ(Window().openFolders[2], folder_.File(kCyrillicFolder) + "\\");

    // Kept with the settings: a new window starts there too, and in the Pictures folder once it is gone.
    CloseWindow();
    OpenWindow();
    Click(Item(ids::kOpen));
    EXPECT_EQ(Window().openFolders, std::vector<std::string>{folder_.File(kCyrillicFolder) + "\\"});
    fs::remove_all(fs::u8path(folder_.File(kCyrillicFolder)));
    Click(Item(ids::kOpen));
    EXPECT_EQ(Window().openFolders.back(), platform::WideToUtf8(pictures));
}

}  // namespace
}  // namespace ui_testing
