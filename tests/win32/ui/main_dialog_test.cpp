// The main window: dropped and refused files, Save, Send To HotSync, the tabs, and a subclassed control's colours.
#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <stdexcept>

#include "handheld_file/image_file_layout.h"
#include "platform/system_text.h"
#include "settings/registry_paths.h"
#include "support/users_dat_builder.h"
#include "ui/controls/subclassed_control.h"
#include "ui/hand_over.h"
#include "ui/resource_ids.h"
#include "win32/ui/ui_fixture.h"

namespace ui_testing {
namespace {

using testing_support::ReadBytes;
using testing_support::User;
using testing_support::UsersDatBuilder;

// Tests read the window's behaviour from what the test window records: boxes holds the message
// boxes, proposedNames the names offered for saving, openFolders the folders an Open was asked
// with. openPath and savePath are the answers to the file dialogs, and an empty one stands for
// Cancel.
class MainDialogTest : public UiTest {
  protected:
    // The base set-up runs before the window opens, so a test body starts with an open window and
    // no photo. Tests of the state before the first photo rely on that.
    void SetUp() override {
        UiTest::SetUp();
        OpenWindow();
    }

    std::string ItemText(int id) { return Window().GetItemText(id); }

    // Compares the whole text with one string resource, so it fits boxes that add nothing to it.
    // Boxes that append a reason or a file name are compared by hand in their tests. The caption
    // is spelled out here, so a change in the string table shows up as a failure.
    void ExpectErrorBox(const ShownBox& box, UINT text) {
        EXPECT_EQ(box.text, Text(text));
        EXPECT_EQ(box.caption, "Error Occured!!!");
        EXPECT_EQ(box.style, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_EQ(box.owner, Window().GetHwnd());
    }
};

// The three photos differ in size, so 300 x 200 can only be the first one. The title is the file
// name in lower case without its extension: Holiday.JPG gives "holiday".
TEST_F(MainDialogTest, ADropOfSeveralFilesLoadsTheFirst) {
    const std::string first = WriteJpeg("Holiday.JPG", 300, 200);
    const std::string second = WriteJpeg("second.jpg", 200, 300, 1);
    const std::string third = WriteJpeg("third.jpeg", 400, 400, 2);
    DropFiles(Window().GetHwnd(), {first, second, third});
    EXPECT_TRUE(Window().boxes.empty());
    EXPECT_EQ(ItemText(ids::kFilePath), first);
    EXPECT_EQ(ItemText(ids::kTitle), "holiday");
    EXPECT_EQ(Window().GetPhotoWidth(), 300);
    EXPECT_EQ(Window().GetPhotoHeight(), 200);
    // These are disabled until a photo is open, as SaveAndSendWaitForAPhoto checks, so finding
    // them enabled here shows that the load switched them on.
    for (int id : {ids::kTitle, ids::kSave, ids::kSendToHotSync, ids::kShowConfirmation})
        EXPECT_TRUE(IsWindowEnabled(Item(id))) << id;
    for (int id : {ids::kOriginal, ids::kPalmPilot, ids::kContrast, ids::kBrightness, ids::kReset, ids::kSixteenLevels})
        EXPECT_TRUE(IsWindowEnabled(ImageItem(id))) << id;
}

// The dialog keeps each control it looked up; a control made again under the same id is the one it then uses.
TEST_F(MainDialogTest, AControlMadeAgainUnderItsIdIsTheOneWrittenTo) {
    // The first load makes the window use the old box, so that a handle it kept from then would be
    // stale once the box is destroyed below.
    Load(WriteJpeg("first.jpg", 300, 200));
    HWND old_box = Item(ids::kFilePath);
    RECT place{};
    GetWindowRect(old_box, &place);
    // GetWindowRect answers in screen coordinates, while a child window is placed in its parent's
    // client coordinates. The RECT is mapped as two points, its two corners.
    MapWindowPoints(nullptr, Window().GetHwnd(), reinterpret_cast<POINT*>(&place), 2);
    DestroyWindow(old_box);
    // For a child window the menu argument carries the control id, which is how a lookup by id
    // finds this box in place of the destroyed one.
    HWND new_box = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | ES_AUTOHSCROLL, place.left, place.top,
                                   place.right - place.left, place.bottom - place.top, Window().GetHwnd(),
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(ids::kFilePath)), nullptr, nullptr);
    ASSERT_NE(new_box, nullptr);

    const std::string second = WriteJpeg("second.jpg", 200, 300, 1);
    Load(second);
    EXPECT_EQ(Window().GetItem(ids::kFilePath), new_box);
    EXPECT_EQ(ItemText(ids::kFilePath), second);
}

TEST_F(MainDialogTest, DroppedPathsLongerThan255CharactersAreRefused) {
    const std::string loaded = WriteJpeg("loaded.jpg", 640, 480);
    Load(loaded);
    // The pixels are kept to show later that a refused path changes neither the texts nor the
    // picture.
    const std::vector<std::uint8_t> converted = Pixels(Window().GetImagePage().GetPicture().GetConvertedPicture());

    // The longest path that loads: 255 characters, through a long folder name.
    const std::string base = folder_.File("");
    // Part of the length goes into a folder because a single file name may have at most 255
    // characters, which the 300 character path could otherwise exceed.
    const std::size_t folderLength = 120;
    const std::string longFolder = base + std::string(folderLength, 'f');
    ASSERT_TRUE(std::filesystem::create_directory(longFolder));
    // The name is filled up with p to reach the exact length; 1 is the backslash and 4 is ".jpg".
    // With a longFolder of 160 characters that makes 90 letters: 160 + 1 + 90 + 4 = 255. The sizes
    // are unsigned, so longFolder has to stay below 250 characters.
    const std::string fits = longFolder + "\\" + std::string(255 - longFolder.size() - 1 - 4, 'p') + ".jpg";
    ASSERT_EQ(fits.size(), 255u);
    testing_support::WriteBytes(fits, GradientJpeg(200, 300));
    DropFiles(Window().GetHwnd(), {fits});
    ASSERT_TRUE(Window().boxes.empty()) << Window().boxes.front().text;
    EXPECT_EQ(ItemText(ids::kFilePath), fits);
    Load(loaded);

    // 256 is the first length refused, 259 the longest that fits in MAX_PATH with its terminator,
    // 260 is MAX_PATH itself and 300 lies well past it. No file is written at these paths, so
    // getting the too-long box and not the reading error shows that the length is what decides.
    for (std::size_t length : {256u, 259u, 260u, 300u}) {
        SCOPED_TRACE(testing::Message() << length << " characters");
        Window().boxes.clear();
        const std::string path = longFolder + "\\" + std::string(length - longFolder.size() - 1 - 4, 'p') + ".jpg";
        ASSERT_EQ(path.size(), length);
        DropFiles(Window().GetHwnd(), {path});
        ASSERT_EQ(Window().boxes.size(), 1u);
        ExpectErrorBox(Window().boxes[0], ids::kPathTooLong);
        EXPECT_EQ(ItemText(ids::kFilePath), loaded);
        EXPECT_EQ(ItemText(ids::kTitle), "loaded");
        EXPECT_EQ(Pixels(Window().GetImagePage().GetPicture().GetConvertedPicture()), converted);
    }
}

// Photos are decoded by what their first bytes say; the name has to be one of a photo the window takes.
TEST_F(MainDialogTest, OnlyPhotoNamesAreOpened) {
    struct Case {
        const char* name;
        UINT error;  // 0: loads
        const char* title;
    };
    // WriteJpeg puts JPEG data under each of these names, so the name alone decides. Only the last
    // extension counts, in any case: photo.jpg.gif is refused, while photo.jpg.png loads and keeps
    // "photo.jpg" as its title.
    const Case cases[] = {
        {"photo.jp", ids::kWrongFileType, nullptr},
        {"photo", ids::kWrongFileType, nullptr},
        {"Browser.JFIF", 0, "browser"},
        {"old.jpe", 0, "old"},
        {"photo.jpg.gif", ids::kWrongFileType, nullptr},
        {"photo.jpg.png", 0, "photo.jpg"},
        {"IMG_0001.HEIC", 0, "img_0001"},
        {"camera.hif", 0, "camera"},
        {"Mixed.Case.JpEg", 0, "mixed.case"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window().boxes.clear();
        const std::string path = WriteJpeg(c.name, 200, 150);
        // Read again for each case, because the accepted names in between change it: it is empty
        // for the first refusals, and the path of old.jpe when photo.jpg.gif is refused.
        const std::string pathBefore = ItemText(ids::kFilePath);
        DropFiles(Window().GetHwnd(), {path});
        // A refused case has a null title, so the title may be compared on the loading branch
        // only.
        if (c.error == 0) {
            EXPECT_TRUE(Window().boxes.empty());
            EXPECT_EQ(ItemText(ids::kFilePath), path);
            EXPECT_EQ(ItemText(ids::kTitle), c.title);
        } else {
            ASSERT_EQ(Window().boxes.size(), 1u);
            ExpectErrorBox(Window().boxes[0], c.error);
            EXPECT_EQ(ItemText(ids::kFilePath), pathBefore);
        }
    }
}

// A file under a JPEG name that holds something else: one box, naming the type where its first bytes tell it, and
// the photo shown before stays.
TEST_F(MainDialogTest, AFileThatIsNoJpegIsNamedByItsTypeInOneBox) {
    const std::string shown = WriteJpeg("shown.jpg", 300, 200);
    Load(shown);
    const std::vector<std::uint8_t> converted = Pixels(Window().GetImagePage().GetPicture().GetConvertedPicture());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* first_line;
    };
    // The first three begin with a signature the window can name. The last two, one of them with
    // no bytes at all, get the shorter sentence that names no type.
    const std::vector<Case> cases = {
        {"renamed.jpg",
         {'B', 'M', 0x36, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0},
         "renamed.jpg is a BMP picture, not a JPEG."},
        {"anim.jpeg", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0}, "anim.jpeg is a GIF picture, not a JPEG."},
        {"scan.jfif", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}, "scan.jfif is a TIFF picture, not a JPEG."},
        {"fake.jpg", std::vector<std::uint8_t>(2000, 0x42), "fake.jpg is not a JPEG picture."},
        {"empty.jpg", {}, "empty.jpg is not a JPEG picture."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window().boxes.clear();
        DropFiles(Window().GetHwnd(), {WriteFile(c.name, c.bytes)});
        ASSERT_EQ(Window().boxes.size(), 1u);
        // The sentence about the file comes first, then an empty line and the general wrong-type
        // text. ExpectErrorBox wants the resource text alone, so the caption and style are checked
        // separately here.
        EXPECT_EQ(Window().boxes[0].text, std::string(c.first_line) + "\n\n" + Text(ids::kWrongFileType));
        EXPECT_EQ(Window().boxes[0].caption, "Error Occured!!!");
        EXPECT_EQ(Window().boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_TRUE(libraryMessages_.empty());
        EXPECT_EQ(ItemText(ids::kFilePath), shown);
        EXPECT_EQ(Pixels(Window().GetImagePage().GetPicture().GetConvertedPicture()), converted);
        EXPECT_TRUE(IsWindowEnabled(Item(ids::kSave)));
    }

    Window().boxes.clear();
    // A path with no file behind it is a reading error and not a wrong type: there are no first
    // bytes to judge. The box carries the plain text with no reason after it.
    Window().LoadPicture(folder_.File("missing.jpg"));
    ASSERT_EQ(Window().boxes.size(), 1u);
    ExpectErrorBox(Window().boxes[0], ids::kReadingError);
    EXPECT_EQ(ItemText(ids::kFilePath), shown);
}

// PNG and HEIF files are read as what their first bytes say, under any photo name; a damaged one gives one box
// with the photo reading error (not the JPEG one) and the library's reason, and the photo shown before stays.
TEST_F(MainDialogTest, ADamagedPngOrHeifIsReadAsSuchAndRefusedInOneBox) {
    const std::string shown = WriteJpeg("shown.jpg", 300, 200);
    Load(shown);
    // The PNG has a .jpg name on purpose: a choice by extension would send it to the JPEG reader
    // and give kReadingError instead.
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"renamed.jpg", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0}},
        {"phone.heic", {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Window().boxes.clear();
        DropFiles(Window().GetHwnd(), {WriteFile(name, bytes)});
        ASSERT_EQ(Window().boxes.size(), 1u);
        EXPECT_EQ(Text(ids::kPhotoReadingError),
                  "Reading the photo failed.  Please make sure that the file is a whole PNG or HEIC photo.");
        const std::string reading = Text(ids::kPhotoReadingError) + "\n\n";
        // rfind with position 0 looks at the start of the text only, so this is a "begins with"
        // test; it gives npos when the text starts otherwise. What follows is the library's own
        // wording, so just its presence is checked, by the length.
        EXPECT_EQ(Window().boxes[0].text.rfind(reading, 0), 0u) << Window().boxes[0].text;
        EXPECT_GT(Window().boxes[0].text.size(), reading.size()) << "no reason from the library";
        EXPECT_EQ(ItemText(ids::kFilePath), shown);
    }
}

// Before the first photo, and after an Open that was cancelled, Save and Send To HotSync cannot be pressed; a
// command that reaches them all the same says why nothing happens.
TEST_F(MainDialogTest, SaveAndSendWaitForAPhoto) {
    for (int id : {ids::kTitle, ids::kSave, ids::kSendToHotSync, ids::kShowConfirmation})
        EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
    // With an empty openPath the Open dialog counts as cancelled. The one entry in openFolders
    // proves that the dialog was asked for, so the controls stayed disabled after a real cancel
    // and not because the click went nowhere.
    Window().openPath.clear();
    Click(Item(ids::kOpen));
    EXPECT_EQ(Window().openFolders.size(), 1u);
    EXPECT_FALSE(IsWindowEnabled(Item(ids::kSave)));
    EXPECT_FALSE(IsWindowEnabled(Item(ids::kSendToHotSync)));
    EXPECT_TRUE(Window().boxes.empty());

    for (int id : {ids::kSave, ids::kSendToHotSync}) {
        Window().boxes.clear();
        // Sent to the window directly, since a disabled button does not answer a click. The
        // handler therefore needs its own check for a photo besides the disabled state.
        SendMessageW(Window().GetHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
        ASSERT_EQ(Window().boxes.size(), 1u) << id;
        EXPECT_NE(Window().boxes[0].text.find("No photo is open"), std::string::npos);
        // An empty list means that Save gave up before it asked for a file name.
        EXPECT_TRUE(Window().proposedNames.empty());
    }
}

// A good photo, then a damaged one: the damaged one is refused in one box and Save then writes the first photo's
// file, byte for byte, with its title, note and pan.
TEST_F(MainDialogTest, AFailedOpenKeepsThePhotoThatWasOpen) {
    const std::string good = WriteJpeg("Harbour.jpg", 640, 480);
    Load(good);
    // The thumb is put at 37 and the picture's pan then reads 36; that is the value the refused
    // files must leave alone. A pan, a note and a title make the saved file depend on more than
    // the photo.
    Scroll(ImageItem(ids::kHorizontalPan), WM_HSCROLL, SB_THUMBPOSITION, 37);
    Window().GetNotePage().SetItemText(ids::kNoteBox, "kept note");
    Window().savePath = folder_.File("before.prc");
    Click(Item(ids::kSave));
    // The reference is saved before anything fails. The comparison at the end needs Save to write
    // the same bytes whenever the window's state is the same.
    const std::vector<std::uint8_t> before = ReadBytes(Window().savePath);
    ASSERT_FALSE(before.empty());

    std::vector<std::uint8_t> damaged = GradientJpeg(640, 480, 3);
    // The frame's header cut off in the middle: the library gives up on it.
    damaged.resize(200);
    const std::vector<std::uint8_t> header = GradientJpeg(32, 32, 4);
    // Two ways to fail: the first file breaks off inside its header, the second is well formed but
    // claims 32767 x 32767 pixels and is refused for its size. Both have to leave the open photo
    // untouched.
    for (const auto& bytes : {damaged, testing_support::WithFrameSize(header, 32767, 32767)}) {
        Window().boxes.clear();
        DropFiles(Window().GetHwnd(), {WriteFile("damaged.jpg", bytes)});
        ASSERT_EQ(Window().boxes.size(), 1u);
        EXPECT_EQ(Window().boxes[0].text.rfind(Text(ids::kReadingError) + "\n\n", 0), 0u) << Window().boxes[0].text;
        // The 2 stands for the two line breaks after the general text, so anything longer means
        // that a reason follows.
        EXPECT_GT(Window().boxes[0].text.size(), Text(ids::kReadingError).size() + 2);
        EXPECT_EQ(Window().boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_TRUE(libraryMessages_.empty());
        EXPECT_EQ(ItemText(ids::kFilePath), good);
        EXPECT_EQ(ItemText(ids::kTitle), "harbour");
        EXPECT_EQ(Window().GetImagePage().GetPicture().GetPanX(), 36);
    }
    Window().boxes.clear();
    // A second file name, so that the bytes compared below come from this save and not from the
    // earlier one.
    Window().savePath = folder_.File("after.prc");
    Click(Item(ids::kSave));
    EXPECT_TRUE(Window().boxes.empty());
    EXPECT_EQ(ReadBytes(Window().savePath), before);
}

// A photo cut short still loads; the library's warning comes once, after the photo is shown, in a warning box.
TEST_F(MainDialogTest, ALibraryWarningIsOneWarningBoxPerPhoto) {
    std::vector<std::uint8_t> cut = GradientJpeg(640, 480, 5);
    // Two thirds keep the headers and the first part of the image data. The library can then go on
    // with a warning, where a cut inside the header, as in the test above, makes it give up.
    cut.resize(cut.size() * 2 / 3);
    const std::string path = WriteFile("cut.jpg", cut);
    // Opened twice to show that the warning is given anew for each load and does not pile up: the
    // second round again has to find exactly one box.
    for (int open = 0; open < 2; ++open) {
        Window().boxes.clear();
        DropFiles(Window().GetHwnd(), {path});
        ASSERT_EQ(Window().boxes.size(), 1u);
        EXPECT_EQ(Window().boxes[0].text,
                  "Premature end of JPEG file.\n\nThe photo is shown as far as it could be read.");
        EXPECT_EQ(Window().boxes[0].caption, "JPEG Library Warning");
        EXPECT_EQ(Window().boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
        EXPECT_EQ(Window().boxes[0].owner, Window().GetHwnd());
        EXPECT_TRUE(libraryMessages_.empty());
        EXPECT_EQ(ItemText(ids::kFilePath), path);
        EXPECT_TRUE(IsWindowEnabled(Item(ids::kSave)));
        // What the window shows is what the full decode makes of the same damaged file.
        EXPECT_EQ(Pixels(Window().GetImagePage().GetPicture().GetConvertedPicture()),
                  Pixels(FullDecodePicture(path, Window().GetImagePage().GetSettings())->GetConvertedPicture()));
        // The full decode above reads the same cut file and may leave its own warning in this
        // list, which would fail the check for an empty list in the next round.
        libraryMessages_.clear();
    }
}

// The window opens through the streaming load and keeps no full-size picture; what it shows and writes is what the
// full decode of the whole photo gives, for every orientation, layout and level count, and a 4:2:0 and a
// progressive photo among them.
TEST_F(MainDialogTest, TheWindowsPicturesAreTheFullDecodesForEveryOrientation) {
    testing_support::JpegCoding progressive;
    progressive.progressive = true;
    testing_support::JpegCoding full;
    // Sampling factors of 1 keep the colour at full resolution. The other two photos use the
    // default factors, so both ways of bringing colour back to full size are compared.
    full.h_sampling = full.v_sampling = 1;
    // The pattern has no symmetry, so a picture turned or mirrored the wrong way cannot match: red
    // is 3 at (1, 0) but 1 at (0, 1). Values above 255 wrap in the cast, for example 300 becomes
    // 44, which gives sharp edges as well as slopes.
    const auto colours = [](int x, int y, std::uint8_t* rgb) {
        rgb[0] = static_cast<std::uint8_t>(x * 3 + y);
        rgb[1] = static_cast<std::uint8_t>(y * 5);
        rgb[2] = static_cast<std::uint8_t>((x ^ y) * 7);
    };
    struct Photo {
        int width;
        int height;
        std::vector<std::uint8_t> bytes;
    };
    // Wide and tall photos, with sides that are not multiples of 8, so the last blocks at the
    // right and bottom edges are partly filled: 333 = 41 x 8 + 5.
    const std::vector<Photo> photos = {
        {333, 250, testing_support::EncodeJpeg(333, 250, 3, colours)},
        {250, 410, testing_support::EncodeJpeg(250, 410, 3, colours, progressive)},
        {301, 170, testing_support::EncodeJpeg(301, 170, 3, colours, full)},
    };
    for (std::size_t p = 0; p < photos.size(); ++p) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << "photo " << p << ", orientation " << orientation);
            const std::string path =
                WriteFile("turned.jpg", testing_support::WithOrientation(photos[p].bytes, orientation));
            // Odd orientations use sixteen levels and even ones do not, so both level settings are
            // run with upright and with side-swapping orientations.
            const CHandheldPicture::Settings settings{90, 160, orientation % 2};
            MoveTrackbar(ImageItem(ids::kContrast), settings.contrast, TB_ENDTRACK);
            MoveTrackbar(ImageItem(ids::kBrightness), settings.brightness, TB_ENDTRACK);
            // A click toggles the box, so it is sent only when the state differs from the wanted
            // one. The controls are set before the load, which therefore has to pick up the
            // settings from the page.
            if (IsChecked(ImageItem(ids::kSixteenLevels)) != (settings.sixteen_levels != 0))
                Click(ImageItem(ids::kSixteenLevels));
            Load(path);
            // Taken after Load and used before the next one, because it refers to the page's
            // current picture.
            const CHandheldPicture& shown = Window().GetImagePage().GetPicture();
            // The same file and settings go through the full decode, which serves as the
            // reference. The name hides the JpegCoding called full for the rest of the loop body.
            const auto full = FullDecodePicture(path, settings);
            EXPECT_EQ(Pixels(shown.GetColourPicture()), Pixels(full->GetColourPicture()));
            EXPECT_EQ(Pixels(shown.GetConvertedPicture()), Pixels(full->GetConvertedPicture()));
            // Orientations 5 to 8 swap the sides.
            EXPECT_EQ(Window().GetPhotoWidth(), orientation > 4 ? photos[p].height : photos[p].width);
            // For the first photo, 333 x 250, orientation 6 has to report a width of 250 and a
            // height of 333.
            EXPECT_EQ(Window().GetPhotoHeight(), orientation > 4 ? photos[p].width : photos[p].height);
        }
    }
}

// What another copy hands over: only its own kind of data, whole wide characters; the photo loads as a drop once
// the call has returned; a window that is closing refuses.
TEST_F(MainDialogTest, AHandOverIsTakenOnlyAsAPathAndOnlyWhileTheWindowRuns) {
    const std::string photo = WriteJpeg("handed.jpg", 300, 200);
    const std::wstring wide = platform::Utf8ToWide(photo);
    // Builds the message as another process would. The fields are in the order kind, byte count,
    // data, and SendMessageW returns only when the window has answered, so its result tells
    // whether the data was taken.
    const auto send = [&](ULONG_PTR kind, const void* data, DWORD bytes) {
        COPYDATASTRUCT copy{kind, bytes, const_cast<void*>(data)};
        return SendMessageW(Window().GetHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    };
    // The count is in bytes and leaves out the terminating null, so the receiver has to take the
    // length from it and cannot rely on a terminator.
    const DWORD bytes = static_cast<DWORD>(wide.size() * sizeof(wchar_t));
    EXPECT_EQ(send(kHandOverData + 1, wide.data(), bytes), FALSE);
    // One byte less cuts the last wide character in half, which must be refused and not rounded
    // down to a shorter path.
    EXPECT_EQ(send(kHandOverData, wide.data(), bytes - 1), FALSE);
    EXPECT_EQ(send(kHandOverData, nullptr, 8), FALSE);
    // An accepted path loads from the message queue, so the queue has to be emptied before an
    // unchanged path box proves that the three refusals held.
    PumpMessages();
    EXPECT_EQ(ItemText(ids::kFilePath), "");

    EXPECT_EQ(send(kHandOverData, wide.data(), bytes), TRUE);
    // The sender waits inside its SendMessage call until this window returns. Loading there,
    // perhaps with a message box open, would hold up the other process.
    EXPECT_EQ(ItemText(ids::kFilePath), "") << "loaded inside the other copy's call";
    PumpMessages();
    EXPECT_EQ(ItemText(ids::kFilePath), photo);
    EXPECT_TRUE(Window().boxes.empty());
    EXPECT_EQ(FindRunningWindow(), Window().GetHwnd());

    // After the window has ended, a copy started now must not find it, or it would hand its photo
    // to a window that can no longer show it.
    SendMessageW(Window().GetHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(FindRunningWindow(), nullptr);
}

// A file of a few hundred bytes whose frame claims 32767 x 32767: one box with the size, and nothing loaded.
TEST_F(MainDialogTest, APictureAbove160MegapixelsIsRefusedWithItsSize) {
    testing_support::JpegCoding progressive;
    progressive.progressive = true;
    const auto grey = [](int x, int y, std::uint8_t* out) { out[0] = static_cast<std::uint8_t>(x + y); };
    // One baseline and one progressive file, so that the size limit is seen to hold for both kinds
    // of coding.
    for (const auto& bytes :
         {testing_support::EncodeJpeg(16, 16, 1, grey), testing_support::EncodeJpeg(16, 16, 1, grey, progressive)}) {
        Window().boxes.clear();
        // Only the size in the frame header is changed; the data is still that of a 16 x 16
        // picture. 32767 x 32767 is 1,073,676,289 pixels, which the box rounds to 1073.7
        // megapixels.
        Window().LoadPicture(WriteFile("bomb.jpg", testing_support::WithFrameSize(bytes, 32767, 32767)));
        EXPECT_TRUE(libraryMessages_.empty());
        ASSERT_EQ(Window().boxes.size(), 1u);
        EXPECT_EQ(Window().boxes[0].text,
                  Text(ids::kReadingError) +
                      "\n\nThe picture is 32767 x 32767 pixels (1073.7 megapixels); photos of up to 160 megapixels "
                      "can be opened.");
        EXPECT_EQ(Window().boxes[0].caption, "Error Occured!!!");
        EXPECT_EQ(Window().boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_FALSE(Window().GetImagePage().HasPicture());
        EXPECT_EQ(ItemText(ids::kFilePath), "");
        EXPECT_FALSE(IsWindowEnabled(Item(ids::kSave)));
        EXPECT_FALSE(IsWindowEnabled(Item(ids::kSendToHotSync)));
    }
}

// A picture of 160 megapixels, the most either load opens, is opened, and no full-size picture is made for it. The
// file is cut after its header, so the library warns once and the picture comes out grey.
TEST_F(MainDialogTest, APictureOf160MegapixelsIsOpened) {
    const auto grey = [](int x, int y, std::uint8_t* out) { out[0] = static_cast<std::uint8_t>(x + y); };
    // 16000 x 10000 is exactly 160,000,000 pixels, so this is the boundary: a limit that refused
    // "160 or more" would fail here.
    Window().LoadPicture(WriteFile(
        "large.jpg", testing_support::WithFrameSize(testing_support::EncodeJpeg(16, 16, 1, grey), 16000, 10000)));
    ASSERT_EQ(Window().boxes.size(), 1u);
    EXPECT_EQ(Window().boxes[0].caption, "JPEG Library Warning");
    ASSERT_TRUE(Window().GetImagePage().HasPicture());
    EXPECT_EQ(Window().GetPhotoWidth(), 16000);
    EXPECT_EQ(Window().GetPhotoHeight(), 10000);
    // The colour picture is already fitted to the handheld; a full-size one would be 16000 wide.
    // With a short side of 161 the long side is 161 x 16000 / 10000 = 257.6, cut to 257.
    EXPECT_EQ(Window().GetImagePage().GetPicture().GetColourPicture().GetWidth(), 257);
    EXPECT_TRUE(IsWindowEnabled(Item(ids::kSave)));
}

// A 2 x 500 strip decodes, but fitted to the handheld its long side would be 40250, more than a picture can have.
TEST_F(MainDialogTest, APictureThatCannotBeFittedIsRefusedAtLoad) {
    // With a short side of 161 the long side becomes 161 x 500 / 2 = 40250. The refusal has to
    // come at load, so that Save and Send To HotSync never become available for a photo that
    // cannot be converted.
    Window().LoadPicture(WriteJpeg("strip.jpg", 2, 500));
    ASSERT_EQ(Window().boxes.size(), 1u);
    EXPECT_EQ(Window().boxes[0].text, LoadResourceString(ids::kCannotFit));
    EXPECT_NE(Window().boxes[0].text.find("too long and narrow"), std::string::npos);
    EXPECT_EQ(Window().boxes[0].caption, "Error Occured!!!");
    EXPECT_EQ(Window().boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_FALSE(IsWindowEnabled(Item(ids::kSave)));
    EXPECT_FALSE(IsWindowEnabled(Item(ids::kSendToHotSync)));
}

// The name offered for the file and the name stored in it are separate: an empty title offers
// "untitled" to the dialog but stays empty inside the file.
TEST_F(MainDialogTest, SaveWithAnEmptyTitleProposesUntitledAndWritesAnEmptyName) {
    Load(WriteJpeg("gradient.jpg", 640, 480));
    SetWindowTextA(Item(ids::kTitle), "");
    Window().savePath = folder_.File("saved.prc");
    Click(Item(ids::kSave));
    ASSERT_EQ(Window().proposedNames, std::vector<std::string>{"untitled"});
    EXPECT_TRUE(Window().boxes.empty());
    const std::vector<std::uint8_t> file = ReadBytes(Window().savePath);
    // Checked with ASSERT because the next statement builds a range from the start of the file,
    // which would run past the end of a shorter one.
    ASSERT_GT(file.size(), image_file::kHeaderAreaSize);
    // The whole field is compared and not just its first byte, so nothing may be left behind the
    // empty name.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + image_file::kNameFieldSize),
              std::vector<std::uint8_t>(image_file::kNameFieldSize, 0));
    // Save writes to a .tmp file beside the target first; after a successful save that file must
    // be gone.
    EXPECT_FALSE(std::filesystem::exists(Window().savePath + ".tmp"));

    // Cancelled: nothing written.
    Window().savePath.clear();
    SetWindowTextA(Item(ids::kTitle), "beach");
    Click(Item(ids::kSave));
    // The new entry shows that the dialog was asked for with the current title before it was
    // cancelled. A cancel is no error, so no box follows.
    EXPECT_EQ(Window().proposedNames.back(), "beach");
    EXPECT_TRUE(Window().boxes.empty());
}

// Save writes a file beside the target and then puts it in the target's place. The two cases break
// one step each, and in both the 700 earlier bytes have to survive.
TEST_F(MainDialogTest, AFailedSaveLeavesTheEarlierFileWhole) {
    Load(WriteJpeg("gradient.jpg", 640, 480));
    const std::vector<std::uint8_t> earlier(700, 0x33);
    struct Case {
        const char* name;
        bool tmpFolder;  // a folder stands where the file beside it would be written
        bool keepOpen;   // another program has the earlier file open, unshared
    };
    const Case cases[] = {
        {"the file beside it cannot be made", true, false},
        {"the earlier file cannot be replaced", false, true},
    };
    // Gives each case its own file, earlier0.prc and earlier1.prc, so the folder left at the first
    // case's .tmp name does not get in the way of the second.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window().boxes.clear();
        const std::string path = folder_.File("earlier" + std::to_string(number++) + ".prc");
        testing_support::WriteBytes(path, earlier);
        if (c.tmpFolder) {
            // A file cannot be created where a folder of the same name stands, so the save fails
            // before it has written anything.
            ASSERT_TRUE(CreateDirectoryA((path + ".tmp").c_str(), nullptr));
        }
        // A share mode of 0 keeps others from opening or replacing the file while this handle is
        // open. The .tmp file can still be written, so the failure comes at the replacing step.
        HANDLE other = c.keepOpen ? CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                                  : INVALID_HANDLE_VALUE;
        ASSERT_EQ(c.keepOpen, other != INVALID_HANDLE_VALUE);
        Window().savePath = path;
        Click(Item(ids::kSave));
        // Closed before the file is read back, since the unshared handle would shut out the test's
        // own ReadBytes too.
        if (other != INVALID_HANDLE_VALUE)
            CloseHandle(other);
        EXPECT_EQ(ReadBytes(path), earlier);
        ASSERT_EQ(Window().boxes.size(), 1u);
        EXPECT_EQ(Window().boxes[0].caption, "Error Occured!!!");
        EXPECT_EQ(Window().boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_NE(Window().boxes[0].text.find(path), std::string::npos) << Window().boxes[0].text;
        // In the first case the .tmp name belongs to the folder made by the test, which is still
        // there, so only the second case can check for leftovers.
        if (!c.tmpFolder) {
            EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << "the half of a failed save was left behind";
        }
    }

    // A folder where the file should go is left as it is.
    Window().boxes.clear();
    const std::string folder = folder_.File("a folder.prc");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    Window().savePath = folder;
    Click(Item(ids::kSave));
    EXPECT_EQ(Window().boxes.size(), 1u);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(folder + ".tmp"));
}

// Send To HotSync through the real registry and file system, with users.dat in a Core folder of the test's own.
class SendToHotSyncTest : public MainDialogTest {
  protected:
    // Ends in a backslash, so that a file name can be appended directly.
    std::string InstallFolder(const std::string& userFolder) { return CorePath() + userFolder + "\\install\\"; }
    void MakeInstallFolder(const std::string& userFolder) {
        // A failing ASSERT leaves this helper only; the calling test is marked as failed but goes
        // on with its next line.
        ASSERT_TRUE(std::filesystem::create_directories(InstallFolder(userFolder)));
    }
    // Reads the value named "install" plus the user's id, such as install7. A missing key, a
    // missing value and a value of another type all give nullopt, so "never queued" stays distinct
    // from a stored 0.
    std::optional<DWORD> InstallFlag(int id) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kPilotHotSyncManagerKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
            return std::nullopt;
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        const std::string name = "install" + std::to_string(id);
        const LONG result = RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        if (result != ERROR_SUCCESS || type != REG_DWORD)
            return std::nullopt;
        return value;
    }
    static std::string TemporaryFile(const std::string& title) {
        char folder[MAX_PATH + 1] = {};
        GetTempPathA(sizeof folder, folder);
        // GetTempPathA returns the folder with its trailing backslash, so the title can follow at
        // once. Tests use this path to check that no temporary file is left there.
        return std::string(folder) + title + ".prc";
    }
    // What Save writes for the window as it stands.
    std::vector<std::uint8_t> SavedFile() {
        // This presses Save in the real window and so changes savePath and may add to boxes. Check
        // the boxes of the send before calling it.
        Window().savePath = folder_.File("compare.prc");
        Click(Item(ids::kSave));
        return ReadBytes(Window().savePath);
    }
};

TEST_F(SendToHotSyncTest, OneUserGetsTheFileInTheInstallFolderAndAConfirmation) {
    // The user has the id 7 and the folder AliceF: the id names the registry flag and the folder
    // takes the file. With a single user the button sends at once, with no choice to make.
    Install(UsersDatBuilder().Add(User(7, "Alice", "AliceF")).Bytes());
    MakeKey(kPilotHotSyncManagerKeyPath);
    MakeInstallFolder("AliceF");
    Load(WriteJpeg("Trip.jpg", 640, 480));
    // The note gives the file some content besides the photo, so the byte comparison below also
    // shows that a sent file carries it.
    SendMessageA(Window().GetNotePage().GetItem(ids::kNoteBox), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("at the lake"));

    Click(Item(ids::kSendToHotSync));
    ASSERT_EQ(Window().boxes.size(), 1u);
    EXPECT_EQ(Window().boxes[0].text, Text(ids::kSentConfirmation));
    // The check above ties the box to its string resource; this one fixes the wording of the
    // resource itself.
    EXPECT_EQ(Window().boxes[0].text,
              "The Tavirel image file has already been sent/saved to the hotsync list.  The image will be transfer to "
              "PalmPilot at next HotSync.");
    EXPECT_EQ(Window().boxes[0].caption, "Image HotSync");
    EXPECT_EQ(Window().boxes[0].style, static_cast<UINT>(MB_OK));
    const std::string installed = InstallFolder("AliceF") + "trip.prc";
    ASSERT_TRUE(std::filesystem::exists(installed));
    EXPECT_EQ(ReadBytes(installed), SavedFile());
    // The file alone is not enough: the flag under the user's id has to be set as well for the
    // send to count as queued.
    EXPECT_EQ(InstallFlag(7), std::optional<DWORD>(1));
    EXPECT_FALSE(std::filesystem::exists(TemporaryFile("trip")));
}

TEST_F(SendToHotSyncTest, WithoutShowConfirmationTheFileGoesQuietly) {
    Install(UsersDatBuilder().Add(User(7, "Alice", "AliceF")).Bytes());
    MakeKey(kPilotHotSyncManagerKeyPath);
    MakeInstallFolder("AliceF");
    Load(WriteJpeg("quiet.jpg", 640, 480));
    Click(Item(ids::kShowConfirmation));
    // The box starts checked, so one click clears it. Asserted first, because the missing
    // confirmation below means nothing if the box is still checked.
    ASSERT_FALSE(IsChecked(Item(ids::kShowConfirmation)));
    Click(Item(ids::kSendToHotSync));
    EXPECT_TRUE(Window().boxes.empty());
    // Without a box, the file in the folder is what tells a quiet success from a send that did
    // nothing.
    EXPECT_TRUE(std::filesystem::exists(InstallFolder("AliceF") + "quiet.prc"));
}

// A user picked from the menu arrives as that user's command.
TEST_F(SendToHotSyncTest, TheMenuCommandOfTheSecondUserQueuesForThatUser) {
    Install(UsersDatBuilder().Add(User(1, "Alice", "AliceF")).Add(User(2, "Bob", "BobF")).Bytes());
    MakeKey(kPilotHotSyncManagerKeyPath);
    MakeInstallFolder("AliceF");
    MakeInstallFolder("BobF");
    Load(WriteJpeg("shared.jpg", 640, 480));
    // The command is the first user's command plus the position in users.dat counted from 0, so +
    // 1 is Bob. It is sent directly, as an open menu would wait for a person to choose.
    SendMessageA(Window().GetHwnd(), WM_COMMAND, MAKEWPARAM(ids::kFirstUserCommand + 1, 0), 0);
    ASSERT_EQ(Window().boxes.size(), 1u);
    EXPECT_EQ(Window().boxes[0].caption, "Image HotSync");
    EXPECT_TRUE(std::filesystem::exists(InstallFolder("BobF") + "shared.prc"));
    EXPECT_FALSE(std::filesystem::exists(InstallFolder("AliceF") + "shared.prc"));
    // Bob's id is 2 while his position is 1. A flag written by position would be install1 and fail
    // both of these checks.
    EXPECT_EQ(InstallFlag(2), std::optional<DWORD>(1));
    EXPECT_FALSE(InstallFlag(1).has_value());
}

TEST_F(SendToHotSyncTest, WhatCannotBeQueuedIsAnErrorAndNoConfirmation) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> usersDat;
        bool hotSyncManagerKey;
    };
    const Case cases[] = {
        {"no users", UsersDatBuilder().Bytes(), true},
        {"no HotSync Manager key for the flag", UsersDatBuilder().Add(User(7, "Alice", "AliceF")).Bytes(), false},
    };
    // One load serves both cases, as a failed send has to leave the photo open for another try.
    Load(WriteJpeg("lost.jpg", 640, 480));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case makes the HotSync Manager key and the second has to run without it, so
        // the registry is emptied at the start of each round, before users.dat is installed again.
        CleanRegistry();
        Window().boxes.clear();
        Install(c.usersDat);
        if (c.hotSyncManagerKey)
            MakeKey(kPilotHotSyncManagerKeyPath);
        Click(Item(ids::kSendToHotSync));
        ASSERT_EQ(Window().boxes.size(), 1u);
        const ShownBox& box = Window().boxes[0];
        EXPECT_EQ(box.caption, "Error Occured!!!");
        EXPECT_EQ(box.style, static_cast<UINT>(MB_OK | MB_ICONERROR));
        EXPECT_EQ(box.text.rfind(Text(ids::kNotQueued), 0), 0u) << box.text;
        // The general text alone is not enough; the cause has to follow it, whatever its wording.
        EXPECT_GT(box.text.size(), Text(ids::kNotQueued).size()) << "the box names no cause";
        // A send that fails must also remove the temporary file it may have made.
        EXPECT_FALSE(std::filesystem::exists(TemporaryFile("lost")));
    }
}

TEST_F(MainDialogTest, TabsShowOnePageAtATime) {
    HWND image = Window().GetImagePage().GetHwnd();
    HWND note = Window().GetNotePage().GetHwnd();
    HWND info = Window().GetInfoPage().GetHwnd();
    auto shown = [&] {
        // Reads each page's own style bit. IsWindowVisible would also depend on whether the parent
        // windows are shown.
        return std::vector<bool>{HasStyle(image, WS_VISIBLE), HasStyle(note, WS_VISIBLE), HasStyle(info, WS_VISIBLE)};
    };
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    SelectTab(Window(), 1);
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
    SelectTab(Window(), 2);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
    // The two conduit buttons still exist on the page, but hidden and disabled, so they can be
    // neither seen nor reached by keyboard.
    for (int id : {ids::kInstallConduit, ids::kRemoveConduit}) {
        HWND button = Window().GetInfoPage().GetItem(id);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(HasStyle(button, WS_VISIBLE)) << id;
        EXPECT_FALSE(IsWindowEnabled(button)) << id;
    }
    EXPECT_EQ(Window().GetInfoPage().GetItemText(ids::kCompanyText), Text(ids::kCompanyName));
    SelectTab(Window(), 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));

    // A picture loaded while another tab is up brings the Image tab back.
    SelectTab(Window(), 2);
    Load(WriteJpeg("gradient.jpg", 640, 480));
    // The tab control's selection and the visible page are separate states, and the load has to
    // move both.
    EXPECT_EQ(SendMessageA(Item(ids::kTabs), TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
}

// A static that paints itself in its own colours.
class ColouredStatic : public CSubclassedControl {
  public:
    // The object owns the brush and deletes it in its destructor. The brush is handed out for
    // painting, so the object has to live as long as the control may ask for it.
    ColouredStatic() : brush_(CreateSolidBrush(RGB(10, 20, 30))) {}
    ~ColouredStatic() override { DeleteObject(brush_); }
    // Answers a colour request the way a dialog would: the text colour is set on the given DC and
    // the returned brush fills the background. The counter tells the test whether the request got
    // here at all.
    HBRUSH OnReflectedColor(HDC dc) override {
        SetTextColor(dc, RGB(200, 100, 50));
        ++requests;
        return brush_;
    }
    HBRUSH Brush() const { return brush_; }
    int requests = 0;

  private:
    HBRUSH brush_;
};

TEST_F(MainDialogTest, ASubclassedStaticAnswersTheColourRequestItsPageReflects) {
    HWND page = Window().GetNotePage().GetHwnd();
    HWND label = Window().GetNotePage().GetItem(ids::kNoteLabel);
    // A real DC is needed because the handler sets the text colour on it, which is read back
    // below.
    HDC dc = GetDC(label);
    ASSERT_NE(dc, nullptr);
    // Sends the page what a static sends its parent before painting. The page has to pass the
    // request back to the control's object for the colours to come from there.
    auto request = [&] {
        return reinterpret_cast<HBRUSH>(
            SendMessageA(page, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label)));
    };
    // The page's answer without a subclassed control, kept to show that Detach brings it back.
    const HBRUSH plain = request();

    ColouredStatic coloured;
    ASSERT_TRUE(coloured.Attach(label));
    EXPECT_EQ(CSubclassedControl::FromHandle(label), &coloured);
    // The second object is a temporary that ends with this statement. The request after it shows
    // that neither its refusal nor its destruction disturbed the first one.
    EXPECT_FALSE(ColouredStatic().Attach(label)) << "a control has one object";
    EXPECT_EQ(request(), coloured.Brush());
    EXPECT_EQ(coloured.requests, 1);
    EXPECT_EQ(GetTextColor(dc), RGB(200, 100, 50));
    // The control's own handling still runs behind ours.
    SetWindowTextA(label, "Changed:");
    EXPECT_EQ(Window().GetNotePage().GetItemText(ids::kNoteLabel), "Changed:");

    coloured.Detach();
    EXPECT_EQ(CSubclassedControl::FromHandle(label), nullptr);
    EXPECT_EQ(request(), plain);
    // Still 1: the request after Detach no longer reaches the object.
    EXPECT_EQ(coloured.requests, 1);
    ReleaseDC(label, dc);

    // A control destroyed while attached lets go of its object.
    ASSERT_TRUE(coloured.Attach(label));
    // This is the fixture's CloseWindow, which takes no argument; the Win32 function of that name
    // only minimizes a window. The label goes with its page while the object lives on, so the
    // object has to drop its handle by itself.
    CloseWindow();
    EXPECT_EQ(coloured.GetHwnd(), nullptr);
}

// A page of the main window whose command handler throws, as a failing command would.
class ThrowingPage : public CChildPage {
  public:
    // Built on the note page's dialog template, so it is a real page with the same controls.
    ThrowingPage() : CChildPage(ids::kNotePage) {}

  protected:
    bool OnCommand(int id, int code, HWND control) override {
        // Only commands of the note box throw. The rest goes to the base class, so that OK and
        // Cancel below meet the ordinary page handling.
        if (id == ids::kNoteBox)
            throw std::runtime_error("no room left");
        return CChildPage::OnCommand(id, code, control);
    }
};

// The dialog procedure stops the exception and tells the person under the string table's error caption; Enter and
// Esc in a page leave it, and the window, open, while Esc in the main window ends it.
TEST_F(MainDialogTest, AFailedCommandIsReportedAndPagesNeverEndThemselves) {
    ThrowingPage page;
    ASSERT_TRUE(page.Create(Window().GetHwnd()));
    // The command arrives through a window procedure, and a C++ exception must not travel from
    // there through the system's code back to the sender. It has to be caught in the dialog
    // procedure, which this call passes through.
    SendMessageA(page.GetHwnd(), WM_COMMAND, MAKEWPARAM(ids::kNoteBox, EN_CHANGE), 0);
    ASSERT_EQ(Window().boxes.size(), 1u);
    // A fixed sentence followed by the exception's own what() text.
    EXPECT_EQ(Window().boxes[0].text, "The command could not be completed: no room left");
    EXPECT_EQ(Window().boxes[0].caption, Text(ids::kErrorCaption));
    EXPECT_EQ(Window().boxes[0].style, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(Window().boxes[0].owner, page.GetHwnd());

    // IDOK and IDCANCEL are what the dialog manager sends for Enter and Esc. If a page ended
    // itself on them, an empty tab would remain in an open window.
    for (int command : {IDOK, IDCANCEL})
        SendMessageA(page.GetHwnd(), WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
    // Enter does not close the main window either; of the two commands only IDCANCEL does, which
    // is sent last because nothing can be checked on the window after it.
    SendMessageA(Window().GetHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(IsWindow(page.GetHwnd()));
    EXPECT_TRUE(IsWindow(Window().GetHwnd()));

    SendMessageA(Window().GetHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(Window().GetHwnd(), nullptr);
}

}  // namespace
}  // namespace ui_testing
