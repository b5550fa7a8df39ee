// The six settings through the real registry: defaults on a first run, what a run starts with, what it leaves.
#include <windows.h>

#include <commctrl.h>

#include "imaging/handheld_picture.h"
#include "ui/resource_ids.h"
#include "win32/ui/ui_fixture.h"

namespace ui_testing {
namespace {

class SettingsTest : public UiTest {
protected:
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
    EXPECT_FALSE(ReadSetting("contrast").has_value()) << "nothing is written before the window closes";

    CloseWindow();
    EXPECT_EQ(ReadSetting("hotsync confirmation"), std::optional<DWORD>(1));
    EXPECT_EQ(ReadSetting("topmost"), std::optional<DWORD>(1));
    EXPECT_EQ(ReadSetting("mode"), std::optional<DWORD>(1));
    EXPECT_EQ(ReadSetting("contrast"), std::optional<DWORD>(127));
    EXPECT_EQ(ReadSetting("brightness"), std::optional<DWORD>(127));
    EXPECT_EQ(ReadSetting("islevel16"), std::optional<DWORD>(0));
}

TEST_F(SettingsTest, StoredSettingsStartTheWindowConvertAndAreReplacedByWhatTheControlsSay) {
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
    CHandheldPicture expected;
    expected.settings = {40, 200, 1};
    ASSERT_TRUE(expected.SetPicture(&Window().GetLoadedPicture()));
    EXPECT_EQ(Pixels(Window().GetImagePage().GetPicture().GetConvertedPicture()),
              Pixels(expected.GetConvertedPicture()));
    EXPECT_EQ(Window().GetImagePage().GetDepth(), 4);

    Click(ImageItem(ids::kPalmPilot));
    MoveTrackbar(ImageItem(ids::kContrast), 90, TB_ENDTRACK);
    MoveTrackbar(ImageItem(ids::kBrightness), 10, TB_THUMBPOSITION);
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
    ASSERT_TRUE(HasExStyle(Window().GetHwnd(), WS_EX_TOPMOST));
    Click(Item(ids::kAlwaysOnTop));
    EXPECT_FALSE(IsChecked(Item(ids::kAlwaysOnTop)));
    EXPECT_FALSE(HasExStyle(Window().GetHwnd(), WS_EX_TOPMOST));
    CloseWindow();
    EXPECT_EQ(ReadSetting("topmost"), std::optional<DWORD>(0));
}

// Values another program (or an older copy) left: whatever the page starts with, its controls must show what the
// picture is shown and converted with.
//
// DISABLED: the Image page ticks Original for every stored mode but 1 (src/ui/image_page.cpp, OnInitDialog), while
// any mode but 0 shows the converted picture. Enable once the page ticks PalmPilot for mode != 0.
TEST_F(SettingsTest, DISABLED_AStoredModeOtherThan0Or1TicksPalmPilot) {
    WriteSetting("mode", 2);
    OpenWindow();
    Load(WriteJpeg("gradient.jpg", 640, 480));
    EXPECT_NE(Window().GetImagePage().GetMode(), 0) << "the converted picture is shown";
    EXPECT_TRUE(IsChecked(ImageItem(ids::kPalmPilot)));
    EXPECT_FALSE(IsChecked(ImageItem(ids::kOriginal)));
}

// DISABLED: a stored contrast or brightness above 255 puts the slider at 255, but the page keeps the stored number
// and the conversion uses its low 8 bits (300 converts as 44) (src/ui/image_page.cpp, OnInitDialog). Enable once
// the page keeps the slider's position, or clamps what it reads to 0..255.
TEST_F(SettingsTest, DISABLED_AStoredContrastAbove255ConvertsAsTheSliderShows) {
    WriteSetting("contrast", 300);
    WriteSetting("brightness", 1000);
    OpenWindow();
    Load(WriteJpeg("gradient.jpg", 640, 480));
    const CHandheldPicture& picture = Window().GetImagePage().GetPicture();
    EXPECT_EQ(TrackbarPosition(ids::kContrast), 255);
    EXPECT_EQ(picture.settings.contrast, 255);
    EXPECT_EQ(picture.settings.brightness, 255);
    CHandheldPicture expected;
    expected.settings = {255, 255, 0};
    ASSERT_TRUE(expected.SetPicture(&Window().GetLoadedPicture()));
    EXPECT_EQ(Pixels(picture.GetConvertedPicture()), Pixels(expected.GetConvertedPicture()));
}

}  // namespace
}  // namespace ui_testing
