// The Image page driven as Windows drives it: slider notifications, the mode and level buttons, Reset, and the
// pan bars.
#include <windows.h>

#include <commctrl.h>

#include "imaging/handheld_picture.h"
#include "ui/resource_ids.h"
#include "win32/ui/ui_fixture.h"

namespace ui_testing {
namespace {

// Drives one open window per test: each loads a JPEG it has just written, sends the page the
// messages a control would send, and then compares three views of the result: the settings, the
// converted pixels and the bars. The expected pixels come from a second decode of the same file
// with the settings given outright, so no pixel values are written down here. That proves the page
// passes on the right settings, while checks such as EXPECT_NE have to show that the settings
// matter at all.
class ImagePageTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        OpenWindow();
    }

    const CHandheldPicture& Picture() { return Window().GetImagePage().GetPicture(); }
    std::vector<std::uint8_t> Converted() { return Pixels(Picture().GetConvertedPicture()); }

    // The loaded picture converted on its own with these settings.
    std::vector<std::uint8_t> ConvertedWith(std::int32_t contrast, std::int32_t brightness, std::int32_t sixteen) {
        return Pixels(FullDecodePicture(Window().GetItemText(ids::kFilePath), {contrast, brightness, sixteen})
                          ->GetConvertedPicture());
    }

    int TrackbarPosition(int id) { return static_cast<int>(SendMessageA(ImageItem(id), TBM_GETPOS, 0, 0)); }

    // A mark in the converted picture's first pixel that only a reconversion overwrites.
    void MarkConverted() {
        std::uint8_t* first = Picture().GetConvertedPicture().GetBits();
        first[0] = static_cast<std::uint8_t>(first[0] ^ 0x5A);
        first[1] = 0x5A;
    }
    bool MarkSurvived() {
        const std::uint8_t* first = Picture().GetConvertedPicture().GetBits();
        return first[1] == 0x5A;
    }
};

TEST_F(ImagePageTest, EachSliderNotificationOfADragReconvertsWithTheThumbsPosition) {
    Load(WriteJpeg("gradient.jpg", 640, 480));
    const std::vector<std::uint8_t> start = Converted();
    // Fixes the starting point that the table below builds on: a fresh load converts at 127, 127
    // and without sixteen levels.
    ASSERT_EQ(start, ConvertedWith(127, 127, 0));

    struct Step {
        int id;
        int position;
        int code;
    };
    // The rows run in order on one picture. Contrast 30 comes twice, as the last drag message and
    // as the end of the drag, and both must leave the same result. The brightness rows end with
    // 255 and 0 and use line and page codes, so the page may not react to thumb codes alone.
    const Step drag[] = {
        {ids::kContrast, 100, TB_THUMBTRACK},   {ids::kContrast, 61, TB_THUMBTRACK},
        {ids::kContrast, 30, TB_THUMBTRACK},    {ids::kContrast, 30, TB_ENDTRACK},
        {ids::kBrightness, 150, TB_THUMBTRACK}, {ids::kBrightness, 201, TB_THUMBTRACK},
        {ids::kBrightness, 255, TB_LINEDOWN},   {ids::kBrightness, 0, TB_PAGEUP},
    };
    int contrast = 127;
    int brightness = 127;
    // One expected value changes per row and the other carries over, which catches a slider that
    // disturbs its neighbour. After the fourth row the pair is 30 and 127, after the fifth 30 and
    // 150, and at the end 30 and 0.
    for (const Step& step : drag) {
        (step.id == ids::kContrast ? contrast : brightness) = step.position;
        MoveTrackbar(ImageItem(step.id), step.position, step.code);
        SCOPED_TRACE(testing::Message() << "contrast " << contrast << ", brightness " << brightness);
        EXPECT_EQ(Picture().settings.contrast, contrast);
        EXPECT_EQ(Picture().settings.brightness, brightness);
        EXPECT_EQ(Converted(), ConvertedWith(contrast, brightness, 0));
    }
    // Both sides of the comparisons above use the same converter, so one that ignored its settings
    // would pass them all. This line rules that out.
    EXPECT_NE(Converted(), start);
}

TEST_F(ImagePageTest, OriginalAndPalmPilotOnlyChooseWhatIsShown) {
    Load(WriteJpeg("gradient.jpg", 640, 480));
    MarkConverted();
    Click(ImageItem(ids::kOriginal));
    EXPECT_EQ(Window().GetImagePage().GetMode(), 0);
    EXPECT_TRUE(IsChecked(ImageItem(ids::kOriginal)));
    EXPECT_FALSE(IsChecked(ImageItem(ids::kPalmPilot)));
    Click(ImageItem(ids::kPalmPilot));
    EXPECT_EQ(Window().GetImagePage().GetMode(), 1);
    EXPECT_TRUE(MarkSurvived()) << "a mode button reconverted the picture";

    // The mark is a fair test: a slider notification does overwrite it.
    MoveTrackbar(ImageItem(ids::kContrast), 127, TB_ENDTRACK);
    EXPECT_FALSE(MarkSurvived());
}

TEST_F(ImagePageTest, SixteenLevelsReconvertsWithSixteenLevelsAndBack) {
    Load(WriteJpeg("gradient.jpg", 640, 480));
    // Moves contrast off its default, so that the conversions below also show that the level
    // button keeps the slider's value.
    MoveTrackbar(ImageItem(ids::kContrast), 90, TB_ENDTRACK);
    const std::vector<std::uint8_t> fourLevels = Converted();

    Click(ImageItem(ids::kSixteenLevels));
    EXPECT_EQ(Picture().settings.sixteen_levels, 1);
    EXPECT_EQ(Window().GetImagePage().GetDepth(), 4);
    EXPECT_EQ(Converted(), ConvertedWith(90, 127, 1));
    EXPECT_NE(Converted(), fourLevels);

    Click(ImageItem(ids::kSixteenLevels));
    EXPECT_EQ(Picture().settings.sixteen_levels, 0);
    EXPECT_EQ(Window().GetImagePage().GetDepth(), 2);
    // Compared with the bytes saved before the first click, so switching to sixteen levels and
    // back must lose nothing.
    EXPECT_EQ(Converted(), fourLevels);
}

TEST_F(ImagePageTest, ResetPutsBothSlidersAt127AndKeepsSixteenLevels) {
    Load(WriteJpeg("gradient.jpg", 640, 480));
    // All three settings leave their defaults before Reset. The 127s below can then come from
    // Reset alone, and the 1 shows what it leaves as it was.
    Click(ImageItem(ids::kSixteenLevels));
    MoveTrackbar(ImageItem(ids::kContrast), 20, TB_ENDTRACK);
    MoveTrackbar(ImageItem(ids::kBrightness), 240, TB_ENDTRACK);

    Click(ImageItem(ids::kReset));
    EXPECT_EQ(TrackbarPosition(ids::kContrast), 127);
    EXPECT_EQ(TrackbarPosition(ids::kBrightness), 127);
    EXPECT_EQ(Picture().settings.contrast, 127);
    EXPECT_EQ(Picture().settings.brightness, 127);
    EXPECT_EQ(Picture().settings.sixteen_levels, 1);
    EXPECT_TRUE(IsChecked(ImageItem(ids::kSixteenLevels)));
    EXPECT_EQ(Converted(), ConvertedWith(127, 127, 1));
}

// Pan bars: each row is one notification, from where the previous row left the bar.
struct PanStep {
    int code;
    int position;  // for the thumb codes
    int bar;       // the bar's position afterwards
    int pan;       // the window's offset along the bar afterwards
};

// The last bar position is convertedLongSide less the 160 pixels of the window: 214 gives 54 and
// 215 gives 55. Change a picture size and the rows' end positions must change with it.
struct PanCase {
    const char* name;
    int width;
    int height;
    int convertedLongSide;
    std::vector<PanStep> steps;
};

// The lengths fit a short side scaled to 161 with the fraction dropped: 640 * 161 / 480 is 214.67,
// so 214, and 430 * 161 / 322 is exactly 215. The rows also press against both ends: a line left
// at 0 stays at 0, and a thumb at 200 stops at 54. SB_ENDSCROLL moves nothing.
const PanCase kPanCases[] = {
    {"landscape 640 x 480",
     640,
     480,
     214,
     {{SB_LINERIGHT, 0, 1, 0},
      {SB_LINERIGHT, 0, 2, 2},
      {SB_LINELEFT, 0, 1, 0},
      {SB_LINELEFT, 0, 0, 0},
      {SB_LINELEFT, 0, 0, 0},
      {SB_PAGERIGHT, 0, 54, 54},
      {SB_LINERIGHT, 0, 54, 54},
      {SB_LINELEFT, 0, 53, 52},
      {SB_PAGELEFT, 0, 0, 0},
      {SB_THUMBTRACK, 31, 31, 30},
      {SB_THUMBTRACK, 200, 54, 54},
      {SB_THUMBPOSITION, 17, 17, 16},
      {SB_ENDSCROLL, 0, 17, 16},
      {SB_RIGHT, 0, 54, 54},
      {SB_LEFT, 0, 0, 0}}},
    {"portrait 480 x 640",
     480,
     640,
     214,
     {{SB_PAGEDOWN, 0, 54, 54},
      {SB_LINEUP, 0, 53, 53},
      {SB_PAGEDOWN, 0, 54, 54},
      {SB_PAGEUP, 0, 0, 0},
      {SB_LINEDOWN, 0, 1, 1},
      {SB_THUMBTRACK, 33, 33, 33},
      {SB_THUMBTRACK, 54, 54, 54},
      {SB_TOP, 0, 0, 0},
      {SB_BOTTOM, 0, 54, 54}}},
    // The last position, 55, shows the window from column 54: offsets are even.
    {"landscape 430 x 322, 215 wide converted",
     430,
     322,
     215,
     {{SB_RIGHT, 0, 55, 54},
      {SB_LINELEFT, 0, 54, 54},
      {SB_LINERIGHT, 0, 55, 54},
      {SB_LINERIGHT, 0, 55, 54},
      {SB_LEFT, 0, 0, 0},
      {SB_THUMBTRACK, 55, 55, 54},
      {SB_THUMBTRACK, 53, 53, 52}}},
};

TEST_F(ImagePageTest, PanBarsMoveTheWindowAlongTheLongSide) {
    for (const PanCase& pan : kPanCases) {
        SCOPED_TRACE(pan.name);
        Load(WriteJpeg("pan.jpg", pan.width, pan.height));
        // A square picture would count as vertical here, so the table must not hold one; it has a
        // test of its own.
        const bool horizontal = pan.width > pan.height;
        HWND bar = ImageItem(horizontal ? ids::kHorizontalPan : ids::kVerticalPan);
        HWND other = ImageItem(horizontal ? ids::kVerticalPan : ids::kHorizontalPan);
        const CRasterImage& converted = Picture().GetConvertedPicture();
        // Stops the test if the length differs, because the end positions in the rows would then
        // mean nothing.
        ASSERT_EQ(horizontal ? converted.GetWidth() : converted.GetHeight(), pan.convertedLongSide);
        EXPECT_TRUE(IsWindowEnabled(bar));
        EXPECT_FALSE(IsWindowEnabled(other));
        // The cases share one window, and the portrait case ends with its bar at 54. These checks
        // therefore also show that loading the next picture clears the offset on both axes.
        ASSERT_EQ(GetScrollPos(bar, SB_CTL), 0);
        ASSERT_EQ(Picture().GetPanX(), 0);
        ASSERT_EQ(Picture().GetPanY(), 0);

        for (const PanStep& step : pan.steps) {
            SCOPED_TRACE(testing::Message() << "code " << step.code << " position " << step.position);
            Scroll(bar, horizontal ? WM_HSCROLL : WM_VSCROLL, step.code, step.position);
            EXPECT_EQ(GetScrollPos(bar, SB_CTL), step.bar);
            EXPECT_EQ(horizontal ? Picture().GetPanX() : Picture().GetPanY(), step.pan);
            // The short side's offset must stay 0 after each step, whichever bar was moved.
            EXPECT_EQ(horizontal ? Picture().GetPanY() : Picture().GetPanX(), 0);
        }
    }
}

TEST_F(ImagePageTest, SquarePictureHasNothingToPan) {
    Load(WriteJpeg("wide.jpg", 640, 480));
    Scroll(ImageItem(ids::kHorizontalPan), WM_HSCROLL, SB_RIGHT);
    // Makes sure there is an offset to lose, so that the zeros after the square picture come from
    // loading it.
    ASSERT_EQ(Picture().GetPanX(), 54);

    Load(WriteJpeg("square.jpg", 300, 300));
    EXPECT_FALSE(IsWindowEnabled(ImageItem(ids::kHorizontalPan)));
    EXPECT_FALSE(IsWindowEnabled(ImageItem(ids::kVerticalPan)));
    EXPECT_EQ(GetScrollPos(ImageItem(ids::kHorizontalPan), SB_CTL), 0);
    EXPECT_EQ(Picture().GetPanX(), 0);
    EXPECT_EQ(Picture().GetPanY(), 0);
    // 161 is one pixel more than the 160 pixel window, yet both bars are off and the offset stays
    // 0.
    EXPECT_EQ(Picture().GetConvertedPicture().GetWidth(), 161);
    EXPECT_EQ(Picture().GetConvertedPicture().GetHeight(), 161);
}

TEST_F(ImagePageTest, ASecondPictureStartsWithThePanAtTheStart) {
    Load(WriteJpeg("first.jpg", 480, 640));
    Scroll(ImageItem(ids::kVerticalPan), WM_VSCROLL, SB_BOTTOM);
    ASSERT_EQ(Picture().GetPanY(), 54);

    Load(WriteJpeg("second.jpg", 480, 640, 1));
    EXPECT_EQ(Picture().GetPanY(), 0);
    EXPECT_EQ(GetScrollPos(ImageItem(ids::kVerticalPan), SB_CTL), 0);
    Scroll(ImageItem(ids::kVerticalPan), WM_VSCROLL, SB_LINEDOWN);
    // One line down from a true start gives 1. A position of 54 kept from the first picture would
    // be at its end and could not give 1.
    EXPECT_EQ(Picture().GetPanY(), 1);

    // A landscape picture after a portrait one: the vertical bar is off and back at its start.
    Load(WriteJpeg("third.jpg", 640, 480));
    EXPECT_EQ(Picture().GetPanX(), 0);
    EXPECT_EQ(Picture().GetPanY(), 0);
    EXPECT_FALSE(IsWindowEnabled(ImageItem(ids::kVerticalPan)));
    EXPECT_EQ(GetScrollPos(ImageItem(ids::kVerticalPan), SB_CTL), 0);
    EXPECT_TRUE(IsWindowEnabled(ImageItem(ids::kHorizontalPan)));
}

// A window's rectangle in screen pixels.
RECT ScreenRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Shared edges count as inside: an inner right of 161 fits an outer right of 161.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// IntersectRect answers zero when nothing overlaps. Right and bottom edges are exclusive, so
// rectangles that merely touch are apart, and so is an empty rectangle from anything.
bool Apart(const RECT& a, const RECT& b) {
    RECT both{};
    return !IntersectRect(&both, &a, &b);
}

// Wherever the dialog font puts the frame, the 160 x 160 window drawn inside its line stays inside the frame and
// clear of both pan bars, the bars inside the tab control, and the main window's own controls clear of the tab
// control and inside the window. Under Wine the frame, the page, the tab control and the window grow for that.
TEST_F(ImagePageTest, PreviewFrameHoldsTheWholeWindowClearOfThePanBars) {
    const RECT frame = ScreenRect(ImageItem(ids::kPreviewFrame));
    // The 1 steps over the frame's line. The window's right edge is then 161 past the frame's
    // left, so a frame less than 161 wide or high fails.
    const RECT window{frame.left + 1, frame.top + 1, frame.left + 1 + 160, frame.top + 1 + 160};
    EXPECT_TRUE(Inside(window, frame)) << "frame " << frame.right - frame.left << " x " << frame.bottom - frame.top;
    HWND tabs = Item(ids::kTabs);
    RECT display = ScreenRect(tabs);
    // With FALSE the tab control turns its window rectangle into the area left for a page, without
    // the tabs and borders. It insets the rectangle it is given, so the result is still in screen
    // coordinates.
    SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    for (int id : {ids::kHorizontalPan, ids::kVerticalPan}) {
        SCOPED_TRACE(id);
        const RECT bar = ScreenRect(ImageItem(id));
        EXPECT_TRUE(Apart(bar, window));
        EXPECT_TRUE(Inside(bar, display))
            << "bar bottom " << bar.bottom << ", tab control's inside ends at " << display.bottom;
    }
    EXPECT_GE(ScreenRect(ImageItem(ids::kHorizontalPan)).right, frame.right);
    EXPECT_GE(ScreenRect(ImageItem(ids::kVerticalPan)).bottom, frame.bottom);

    RECT client{};
    GetClientRect(Window().GetHwnd(), &client);
    // A RECT is passed as two points, its top left and bottom right corners, and a null target
    // window means the screen. The client area excludes the caption and the window's border.
    MapWindowPoints(Window().GetHwnd(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (int id : {ids::kAlwaysOnTop, ids::kOpen, ids::kSave, ids::kTitle, ids::kFilePath, ids::kSendToHotSync,
                   ids::kShowConfirmation}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Apart(ScreenRect(Item(id)), ScreenRect(tabs)));
        EXPECT_TRUE(Inside(ScreenRect(Item(id)), client));
    }
    EXPECT_TRUE(Inside(ScreenRect(tabs), client));
}

}  // namespace
}  // namespace ui_testing
