// The six settings through the real registry: defaults on a first run, what a run starts with, what it leaves.
#include <windows.h>

#include <commctrl.h>

#include "imaging/handheld_picture.h"
#include "ui/resource_ids.h"
#include "win32/ui/ui_fixture.h"

namespace ui_testing {
namespace {

// A test writes its registry values before OpenWindow, because the window takes its start values
// from there, and reads the results after CloseWindow, because closing is what stores them. UiTest
// clears the registry before each test, so a test that writes nothing sees a first run.
class SettingsTest : public UiTest {
  protected:
    // Asks the control itself, which keeps its position within its own range, so this is where the
    // slider stands and not the number stored: a stored 300 reads back as 255.
    int TrackbarPosition(int id) { return static_cast<int>(SendMessageA(ImageItem(id), TBM_GETPOS, 0, 0)); }
};

TEST_F(SettingsTest, FirstRunShowsTheDefaultsAndStoresAllSixAsNumbers) {
    OpenWindow();
    EXPECT_TRUE(IsChecked(ImageItem(ids::kPalmPilot)));
    EXPECT_FALSE(IsChecked(ImageItem(ids::kOriginal)));
    EXPECT_FALSE(IsChecked(ImageItem(ids::kSixteenLevels)));
    EXPECT_EQ(TrackbarPosition(ids::kContrast), 127);
    EXPECT_EQ(TrackbarPosition(ids::kBrightness), 127);
    EXPECT_EQ(Window().GetImagePage().GetMode(), 1);
    EXPECT_TRUE(IsChecked(Item(ids::kAlwaysOnTop)));
    EXPECT_TRUE(IsChecked(Item(ids::kShowConfirmation)));
    EXPECT_TRUE(HasExStyle(Window().GetHwnd(), WS_EX_TOPMOST));
    // An empty optional means the value is absent, which differs from a stored 0.
    EXPECT_FALSE(ReadSetting("contrast").has_value()) << "nothing is written before the window closes";

    CloseWindow();
    EXPECT_EQ(ReadSetting("hotsync confirmation"), std::optional<DWORD>(1));
    EXPECT_EQ(ReadSetting("topmost"), std::optional<DWORD>(1));
    EXPECT_EQ(ReadSetting("mode"), std::optional<DWORD>(1));
    EXPECT_EQ(ReadSetting("contrast"), std::optional<DWORD>(127));
    EXPECT_EQ(ReadSetting("brightness"), std::optional<DWORD>(127));
    // Comparing with an optional that holds 0 makes a missing value fail here, although unticked
    // and missing look alike on the page.
    EXPECT_EQ(ReadSetting("islevel16"), std::optional<DWORD>(0));
}

TEST_F(SettingsTest, StoredSettingsStartTheWindowConvertAndAreReplacedByWhatTheControlsSay) {
    // Each of the six differs from its first-run default (1, 127, 127, 0, 1, 1), so a setting that
    // is ignored at the start fails a check below.
    WriteSetting("mode", 0);
    WriteSetting("contrast", 40);
    WriteSetting("brightness", 200);
    WriteSetting("islevel16", 1);
    WriteSetting("topmost", 0);
    WriteSetting("hotsync confirmation", 0);

    OpenWindow();
    EXPECT_TRUE(IsChecked(ImageItem(ids::kOriginal)));
    EXPECT_FALSE(IsChecked(ImageItem(ids::kPalmPilot)));
    EXPECT_TRUE(IsChecked(ImageItem(ids::kSixteenLevels)));
    EXPECT_EQ(TrackbarPosition(ids::kContrast), 40);
    EXPECT_EQ(TrackbarPosition(ids::kBrightness), 200);
    EXPECT_EQ(Window().GetImagePage().GetMode(), 0);
    EXPECT_FALSE(IsChecked(Item(ids::kAlwaysOnTop)));
    EXPECT_FALSE(IsChecked(Item(ids::kShowConfirmation)));
    EXPECT_FALSE(HasExStyle(Window().GetHwnd(), WS_EX_TOPMOST));

    // The first picture is converted with the stored settings.
    Load(WriteJpeg("gradient.jpg", 640, 480));
    // The expected pixels come from decoding the file named in the path box again, with contrast
    // 40, brightness 200 and sixteen levels on.
    EXPECT_EQ(Pixels(Window().GetImagePage().GetPicture().GetConvertedPicture()),
              Pixels(FullDecodePicture(Window().GetItemText(ids::kFilePath), {40, 200, 1})->GetConvertedPicture()));
    // Four bits a pixel hold 2^4 = 16 levels.
    EXPECT_EQ(Window().GetImagePage().GetDepth(), 4);

    // From here every control leaves its stored value, so the numbers read after closing can only
    // come from the controls.
    Click(ImageItem(ids::kPalmPilot));
    // The two sliders report their moves with different scroll codes, and the position sent with
    // either must reach the registry.
    MoveTrackbar(ImageItem(ids::kContrast), 90, TB_ENDTRACK);
    MoveTrackbar(ImageItem(ids::kBrightness), 10, TB_THUMBPOSITION);
    // This box started ticked, so the click unticks it and 0 is stored; the two boxes below
    // started unticked and end as 1.
    Click(ImageItem(ids::kSixteenLevels));
    Click(Item(ids::kAlwaysOnTop));
    Click(Item(ids::kShowConfirmation));
    EXPECT_TRUE(HasExStyle(Window().GetHwnd(), WS_EX_TOPMOST));

    CloseWindow();
    EXPECT_EQ(ReadSetting("mode"), std::optional<DWORD>(1));
    EXPECT_EQ(ReadSetting("contrast"), std::optional<DWORD>(90));
    EXPECT_EQ(ReadSetting("brightness"), std::optional<DWORD>(10));
    EXPECT_EQ(ReadSetting("islevel16"), std::optional<DWORD>(0));
    EXPECT_EQ(ReadSetting("topmost"), std::optional<DWORD>(1));
    EXPECT_EQ(ReadSetting("hotsync confirmation"), std::optional<DWORD>(1));
}

TEST_F(SettingsTest, AlwaysOnTopUntickedTakesTheWindowOffTheTop) {
    OpenWindow();
    // Without this check, a window that was never topmost would pass the test.
    ASSERT_TRUE(HasExStyle(Window().GetHwnd(), WS_EX_TOPMOST));
    Click(Item(ids::kAlwaysOnTop));
    EXPECT_FALSE(IsChecked(Item(ids::kAlwaysOnTop)));
    EXPECT_FALSE(HasExStyle(Window().GetHwnd(), WS_EX_TOPMOST));
    CloseWindow();
    EXPECT_EQ(ReadSetting("topmost"), std::optional<DWORD>(0));
}

// Values another program (or an older copy) left: whatever the page starts with, its controls must show what the
// picture is shown and converted with.
// Only 1 selects "PalmPilot"; any other stored mode is "Original", and the colour picture is what is shown.
TEST_F(SettingsTest, AStoredModeOtherThan1TicksOriginalAndShowsTheColourPicture) {
    WriteSetting("mode", 2);
    OpenWindow();
    Load(WriteJpeg("gradient.jpg", 640, 480));
    // The page reports 0 and not the stored 2, so its mode agrees with the button that is ticked.
    EXPECT_EQ(Window().GetImagePage().GetMode(), 0) << "the colour picture is shown";
    EXPECT_TRUE(IsChecked(ImageItem(ids::kOriginal)));
    EXPECT_FALSE(IsChecked(ImageItem(ids::kPalmPilot)));
}

// A stored contrast or brightness above 255 is taken as 255, where the slider stands, not as its low 8 bits.
TEST_F(SettingsTest, AStoredContrastAbove255ConvertsAsTheSliderShows) {
    // The low 8 bits would be 300 - 256 = 44 here and 1000 - 768 = 232 for the brightness, so
    // neither could be mistaken for 255.
    WriteSetting("contrast", 300);
    WriteSetting("brightness", 1000);
    OpenWindow();
    Load(WriteJpeg("gradient.jpg", 640, 480));
    const CHandheldPicture& picture = Window().GetImagePage().GetPicture();
    EXPECT_EQ(TrackbarPosition(ids::kContrast), 255);
    EXPECT_EQ(picture.settings.contrast, 255);
    EXPECT_EQ(picture.settings.brightness, 255);
    // The pixels are compared too, since the settings could read 255 while the conversion used
    // something else.
    EXPECT_EQ(Pixels(picture.GetConvertedPicture()),
              Pixels(FullDecodePicture(Window().GetItemText(ids::kFilePath), {255, 255, 0})->GetConvertedPicture()));
}

}  // namespace
}  // namespace ui_testing
