// TavirelDesktop.exe at the display scales of today's screens, under Wine at 96, 144 and 192 DPI (LogPixels, as a
// Linux desktop with a high-resolution screen sets it): the window's geometry, and the preview read back from the
// screen, pixel for pixel, against the converted picture drawn as N x N blocks. Then the move between two scales,
// by the WM_DPICHANGED the system sends, there and back without drift. At each scale the Information page's links
// keep their underlined link font at the page's size and their tooltips the system's tooltip font at that scale,
// read inside the program by font_probe.dll.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "desktop_driver.h"
#include "font_probe.h"
#include "imaging/handheld_conversion.h"
#include "imaging/handheld_picture.h"
#include "imaging/jpeg_loader.h"
#include "imaging/preview_window.h"
#include "platform/file_handle.h"
#include "platform/registry_store.h"
#include "platform/scoped_win.h"
#include "platform/system_text.h"
#include "settings/registry_paths.h"
#include "support/jpeg_fixture.h"
#include "support/temp_folder.h"
#include "ui/resource_ids.h"

namespace {

using namespace desktop_driver;

constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED

// This program reads the other one's windows in physical pixels, whatever the system scale.
void BecomeDpiAware() {
    using SetAwareFunction = BOOL(WINAPI*)();
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
        if (auto aware = reinterpret_cast<SetAwareFunction>(
                reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware"))))
            aware();
    }
}

void SetLogPixels(DWORD dpi) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    RegCloseKey(key);
}

RECT ScreenRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

bool Overlap(const RECT& a, const RECT& b) {
    RECT both{};
    return IntersectRect(&both, &a, &b) != FALSE;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Describe(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// The visible child windows of parent, by screen rectangle.
std::vector<std::pair<HWND, RECT>> VisibleChildren(HWND parent) {
    std::vector<std::pair<HWND, RECT>> children;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (IsWindowVisible(child))
            children.emplace_back(child, ScreenRect(child));
    return children;
}

// A captured window's pixel (x, y) from the top-left, as blue, green, red.
struct Capture {
    std::vector<std::uint8_t> bmp;
    int width = 0;
    int height = 0;
    const std::uint8_t* Pixel(int x, int y) const {
        const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
        const std::size_t offset = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
        return bmp.data() + offset + static_cast<std::size_t>(height - 1 - y) * stride +
               3 * static_cast<std::size_t>(x);
    }
};

Capture CaptureOf(HWND window) {
    Capture capture;
    std::string error;
    capture.bmp = CaptureWindow(window, error);
    EXPECT_FALSE(capture.bmp.empty()) << error;
    const RECT rect = ScreenRect(window);
    capture.width = rect.right - rect.left;
    capture.height = rect.bottom - rect.top;
    return capture;
}

// font_probe.dll loaded into another process, its entry points run there on threads the test starts.
class RemoteProbe {
  public:
    bool Load(HANDLE process, std::string& error) {
        process_ = process;
        const std::wstring path = platform::Utf8ToWide(BesideThisProgram(font_probe::kLibrary));
        local_ = platform::ScopedModule(LoadLibraryW(path.c_str()));
        if (!local_.IsLoaded()) {
            error = "no " + std::string(font_probe::kLibrary) + " beside the test";
            return false;
        }
        const SIZE_T bytes = (path.size() + 1) * sizeof(wchar_t);
        void* name = VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!name || !WriteProcessMemory(process, name, path.c_str(), bytes, nullptr)) {
            error = "cannot write the probe's name into the program";
            return false;
        }
        // kernel32.dll is at the same address in every process.
        const auto loadLibrary = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "LoadLibraryW")));
        remote_ = RunThread(loadLibrary, name);
        VirtualFreeEx(process, name, 0, MEM_RELEASE);
        if (remote_ == 0)
            error = "the program did not load the probe";
        return remote_ != 0;
    }

    // The entry point's answer for window, run inside the program.
    font_probe::Font Read(const char* entry, HWND window) const {
        const auto local = reinterpret_cast<std::uintptr_t>(local_.Find<void*>(entry));
        if (local == 0 || remote_ == 0)
            return {};
        const std::uintptr_t there = remote_ + (local - reinterpret_cast<std::uintptr_t>(local_.Get()));
        return font_probe::Unpack(
            RunThread(reinterpret_cast<LPTHREAD_START_ROUTINE>(there), reinterpret_cast<void*>(window)));
    }

  private:
    DWORD RunThread(LPTHREAD_START_ROUTINE start, void* parameter) const {
        const platform::ScopedHandle thread(CreateRemoteThread(process_, nullptr, 0, start, parameter, 0, nullptr));
        DWORD code = 0;
        if (!thread.IsValid() || WaitForSingleObject(thread.Get(), kDeadline) != WAIT_OBJECT_0 ||
            !GetExitCodeThread(thread.Get(), &code))
            return 0;
        return code;
    }

    HANDLE process_ = nullptr;
    platform::ScopedModule local_;
    std::uintptr_t remote_ = 0;
};

// The LOGFONT height of the system's tooltip font (NONCLIENTMETRICS lfStatusFont) at dpi; 0 when unknown.
int StatusFontHeight(UINT dpi) {
    using ForDpiFunction = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
    const auto forDpi = reinterpret_cast<ForDpiFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
    // The per-DPI call takes Vista's size; the XP headers leave its last member out.
    struct {
        NONCLIENTMETRICSW metrics;
        int paddedBorder;
    } metrics{};
    const UINT size = offsetof(NONCLIENTMETRICSW, lfMessageFont) + sizeof(LOGFONTW) + sizeof(int);
    metrics.metrics.cbSize = size;
    if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, size, &metrics, 0, dpi))
        return 0;
    return static_cast<int>(metrics.metrics.lfStatusFont.lfHeight);
}

class DesktopDpiTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        MakeWineWindowsUnmanaged();
        BecomeDpiAware();
    }
    void SetUp() override {
        platform::DeleteRegistryTree(platform::GetRegistryRoot(platform::RegistryRoot::CurrentUser), kSettingsKeyPath);
        photo_ = folder_.File("landscape.jpg");
        testing_support::WriteBytes(photo_,
                                    testing_support::EncodeJpeg(640, 480, 3, [](int x, int y, std::uint8_t* rgb) {
                                        rgb[0] = static_cast<std::uint8_t>(x * 255 / 639);
                                        rgb[1] = static_cast<std::uint8_t>(y * 255 / 479);
                                        rgb[2] = static_cast<std::uint8_t>((x * 3 + y * 5) % 256);
                                    }));
        // The photo's working pictures with the default settings, through the full decode.
        expected_.SetColourPicture([&](CRasterImage& colour) {
            CRasterImage decoded;
            platform::ScopedFile file(platform::OpenExistingFile(photo_.c_str(), platform::FileAccess::Read));
            if (!file.IsOpen() || !LoadJpeg(file.Get(), decoded))
                return false;
            const handheld::FittedSize size = handheld::FitSize(decoded);
            if (!colour.Create(static_cast<std::int16_t>(size.width), static_cast<std::int16_t>(size.height), 32))
                return false;
            handheld::Resample(decoded, colour);
            return true;
        });
        ASSERT_TRUE(expected_.GetConvertedPicture().IsValid());
    }
    void TearDown() override {
        SetLogPixels(96);
        platform::DeleteRegistryTree(platform::GetRegistryRoot(platform::RegistryRoot::CurrentUser), kSettingsKeyPath);
    }

    void Start(DWORD dpi) {
        SetLogPixels(dpi);
        probe_.reset();
        program_ = std::make_unique<DesktopProgram>();
        std::string error;
        ASSERT_TRUE(program_->Start(photo_, error)) << error;
        ASSERT_TRUE(program_->WaitForPicture(photo_));
    }

    // Nothing cut off or overlapping: the main window's controls inside its client area and apart, the pages inside
    // the tab control, the Image page's controls inside it, and the frame big enough for 160 x scale pixels and clear
    // of both pan bars. Nothing stands loose around the picture either: the frame holds no more than the picture and
    // its line, and the etched surround and both pan bars keep close to it, as the template puts them, whatever room
    // the scaled template left.
    void ExpectGeometry(DWORD dpi) {
        const int scale = static_cast<int>(dpi / 96);
        RECT client{};
        GetClientRect(program_->Main(), &client);
        MapWindowPoints(program_->Main(), nullptr, reinterpret_cast<POINT*>(&client), 2);
        HWND tabs = program_->Item(ids::kTabs);
        const RECT tabRect = ScreenRect(tabs);
        const auto mainChildren = VisibleChildren(program_->Main());
        for (std::size_t i = 0; i < mainChildren.size(); ++i) {
            const auto& [window, rect] = mainChildren[i];
            EXPECT_TRUE(Inside(rect, client))
                << "control " << GetDlgCtrlID(window) << " at " << Describe(rect) << " outside " << Describe(client);
            const bool page = FindPage(program_->Main(), ids::kPreviewFrame) == window;
            if (page || window == tabs)
                continue;
            for (std::size_t j = i + 1; j < mainChildren.size(); ++j) {
                const auto& [other, otherRect] = mainChildren[j];
                if (other == tabs || FindPage(program_->Main(), ids::kPreviewFrame) == other)
                    continue;
                // Controls the template puts side by side may share one pixel where dialog units round up.
                RECT shrunk = rect;
                InflateRect(&shrunk, -1, -1);
                EXPECT_FALSE(Overlap(shrunk, otherRect))
                    << "controls " << GetDlgCtrlID(window) << " " << Describe(rect) << " and " << GetDlgCtrlID(other)
                    << " " << Describe(otherRect);
            }
        }
        HWND page = FindPage(program_->Main(), ids::kPreviewFrame);
        ASSERT_NE(page, nullptr);
        const RECT pageRect = ScreenRect(page);
        EXPECT_TRUE(Inside(pageRect, tabRect)) << Describe(pageRect) << " outside the tabs " << Describe(tabRect);
        for (const auto& [window, rect] : VisibleChildren(page))
            EXPECT_TRUE(Inside(rect, pageRect)) << "page control " << GetDlgCtrlID(window) << " cut off";

        const RECT frame = ScreenRect(program_->PageItem(ids::kPreviewFrame));
        const RECT shown = Picture(scale);
        EXPECT_TRUE(Inside(shown, RECT{frame.left + 1, frame.top + 1, frame.right, frame.bottom}))
            << "the picture " << Describe(shown) << " is not inside the frame " << Describe(frame);
        for (int bar : {ids::kHorizontalPan, ids::kVerticalPan}) {
            EXPECT_FALSE(Overlap(frame, ScreenRect(program_->PageItem(bar)))) << "bar " << bar;
            EXPECT_FALSE(Overlap(shown, ScreenRect(program_->PageItem(bar)))) << "bar " << bar;
        }

        const int whole = 160 * scale + 2;
        EXPECT_LE(frame.right - frame.left, whole) << "the frame " << Describe(frame) << " is wider than the picture";
        EXPECT_LE(frame.bottom - frame.top, whole) << "the frame " << Describe(frame) << " is taller than the picture";
        // The template leaves 2 dialog units between the frame and what is around it; a few pixels at 96 DPI.
        const LONG close = MulDiv(8, static_cast<int>(dpi), 96);
        const HWND surround = EtchedFrame(page);
        ASSERT_NE(surround, nullptr) << "no etched frame on the Image page";
        const RECT around = ScreenRect(surround);
        EXPECT_TRUE(Inside(frame, around) && frame.left - around.left <= close && frame.top - around.top <= close &&
                    around.right - frame.right <= close && around.bottom - frame.bottom <= close)
            << "the etched frame " << Describe(around) << " does not sit close around the frame " << Describe(frame);
        const RECT vertical = ScreenRect(program_->PageItem(ids::kVerticalPan));
        EXPECT_TRUE(vertical.left - frame.right <= close && vertical.top >= around.top - close &&
                    vertical.bottom <= around.bottom + close)
            << "the vertical pan bar " << Describe(vertical) << " is not beside the frame " << Describe(frame);
        const RECT horizontal = ScreenRect(program_->PageItem(ids::kHorizontalPan));
        EXPECT_TRUE(horizontal.top - frame.bottom <= close && horizontal.left >= around.left - close &&
                    horizontal.right <= around.right + close)
            << "the horizontal pan bar " << Describe(horizontal) << " is not below the frame " << Describe(frame);
    }

    // Each text link of the Information page draws in its underlined link font of the height the page's labels have
    // (the picture has no font), and each link's tooltip in the tooltip font of dpi.
    void ExpectLinks(UINT dpi) {
        if (!probe_) {
            probe_ = std::make_unique<RemoteProbe>();
            std::string error;
            ASSERT_TRUE(probe_->Load(program_->GetProcess().Handle(), error)) << error;
        }
        HWND page = FindPage(program_->Main(), ids::kCompanyText);
        ASSERT_NE(page, nullptr);
        const font_probe::Font labelFont = probe_->Read(font_probe::kWindowFont, GetDlgItem(page, ids::kCompanyText));
        ASSERT_TRUE(labelFont.found) << "the page's label has no font";
        const int statusHeight = StatusFontHeight(dpi);
        ASSERT_NE(statusHeight, 0) << "the system's tooltip font at " << dpi << " DPI is not known";
        for (const int id : {ids::kWebLink, ids::kMailLink}) {
            const font_probe::Font font = probe_->Read(font_probe::kWindowFont, GetDlgItem(page, id));
            EXPECT_TRUE(font.found && font.underlined) << "link " << id << " draws without its underlined link font";
            EXPECT_EQ(font.height, labelFont.height) << "link " << id << "'s font";
        }
        for (const int id : {ids::kPictureLink, ids::kWebLink, ids::kMailLink}) {
            const font_probe::Font tip = probe_->Read(font_probe::kTooltipFont, GetDlgItem(page, id));
            ASSERT_TRUE(tip.found) << "link " << id << " has no tooltip with a font";
            EXPECT_EQ(tip.height, statusHeight) << "link " << id << "'s tooltip font";
        }
    }

    // The page's static etched frame, drawn around the preview's own.
    static HWND EtchedFrame(HWND page) {
        for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            char name[16] = {};
            GetClassNameA(child, name, sizeof name);
            if (lstrcmpiA(name, "Static") == 0 &&
                (static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE)) & SS_TYPEMASK) == SS_ETCHEDFRAME)
                return child;
        }
        return nullptr;
    }

    // Where the window draws the 160 x 160 window at scale: centred inside the frame's line.
    RECT Picture(int scale) {
        RECT inner = ScreenRect(program_->PageItem(ids::kPreviewFrame));
        InflateRect(&inner, -1, -1);
        const int side = 160 * scale;
        const int left = inner.left + std::max(0, static_cast<int>(inner.right - inner.left) - side) / 2;
        const int top = inner.top + std::max(0, static_cast<int>(inner.bottom - inner.top) - side) / 2;
        return RECT{left, top, left + side, top + side};
    }

    // The preview on the screen against the expected picture's window at pan, drawn at scale.
    void ExpectPreview(int scale, bool converted, int pan) {
        ASSERT_TRUE(Repaint(program_->Main(), program_->GetProcess().Handle()));
        HWND frame = program_->PageItem(ids::kPreviewFrame);
        const Capture capture = CaptureOf(frame);
        ASSERT_FALSE(capture.bmp.empty());
        const RECT frameRect = ScreenRect(frame);
        const RECT shown = Picture(scale);
        CRasterImage drawn;
        ASSERT_TRUE(handheld::DrawWindow(
            converted ? expected_.GetConvertedPicture() : expected_.GetColourPicture(), pan, 0, scale,
            converted ? handheld::WindowColours::HandheldGreys : handheld::WindowColours::AsStored, false, drawn));
        int wrong = 0;
        std::string first;
        for (int y = 0; y < 160 * scale; ++y) {
            for (int x = 0; x < 160 * scale; ++x) {
                const std::uint8_t* screen =
                    capture.Pixel(shown.left - frameRect.left + x, shown.top - frameRect.top + y);
                const std::uint8_t* want = drawn.GetBits() + static_cast<std::size_t>(y) * drawn.GetStride() + 4 * x;
                if (std::memcmp(screen, want, 3) != 0 && wrong++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(screen[0]) +
                            " " + std::to_string(screen[1]) + " " + std::to_string(screen[2]) + ", not " +
                            std::to_string(want[0]) + " " + std::to_string(want[1]) + " " + std::to_string(want[2]);
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels differ from the picture at scale " << scale << ", first " << first;
    }

    // Every control of the window and its pages, by screen rectangle relative to the window.
    std::vector<RECT> Layout() {
        std::vector<RECT> rects;
        const RECT outer = ScreenRect(program_->Main());
        for (HWND parent : {program_->Main(), FindPage(program_->Main(), ids::kPreviewFrame),
                            FindPage(program_->Main(), ids::kNoteBox), FindPage(program_->Main(), ids::kCompanyText)})
            for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                RECT r = ScreenRect(child);
                OffsetRect(&r, -outer.left, -outer.top);
                rects.push_back(r);
            }
        rects.push_back(RECT{0, 0, outer.right - outer.left, outer.bottom - outer.top});
        return rects;
    }

    testing_support::TempFolder folder_;
    std::string photo_;
    CHandheldPicture expected_;
    std::unique_ptr<DesktopProgram> program_;
    std::unique_ptr<RemoteProbe> probe_;
};

TEST_F(DesktopDpiTest, ThePreviewIsPixelExactAtEveryScale) {
    for (const DWORD dpi : {96u, 144u, 192u}) {
        SCOPED_TRACE(testing::Message() << dpi << " DPI");
        Start(dpi);
        const int scale = static_cast<int>(dpi / 96);
        ExpectGeometry(dpi);
        ExpectLinks(dpi);
        Click(program_->PageItem(ids::kPalmPilot));
        ExpectPreview(scale, true, 0);
        // The pan bar moves the window by handheld pixels, whatever the scale.
        MoveScrollBar(program_->PageItem(ids::kHorizontalPan), 50);
        Click(program_->PageItem(ids::kOriginal));
        ExpectPreview(scale, false, 50);
        ASSERT_TRUE(program_->Close());
    }
}

TEST_F(DesktopDpiTest, MovingToAnotherScaleLaysTheWindowOutAgainAndBack) {
    Start(96);
    const std::vector<RECT> before = Layout();
    // 150 % first: there the frame closes around the picture, and 200 % after it is laid out from the template's
    // places again, not from the closed ones.
    SendMessageW(program_->Main(), kDpiChanged, MAKEWPARAM(144, 144), 0);
    ExpectGeometry(144);
    ExpectLinks(144);
    ExpectPreview(1, true, 0);
    SendMessageW(program_->Main(), kDpiChanged, MAKEWPARAM(192, 192), 0);
    ExpectGeometry(192);
    ExpectLinks(192);
    ExpectPreview(2, true, 0);
    const RECT grown = ScreenRect(program_->Main());
    EXPECT_GE(grown.right - grown.left, 2 * (before.back().right - 20));

    SendMessageW(program_->Main(), kDpiChanged, MAKEWPARAM(96, 96), 0);
    ExpectGeometry(96);
    ExpectLinks(96);
    ExpectPreview(1, true, 0);
    const std::vector<RECT> after = Layout();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(EqualRect(&before[i], &after[i]))
            << i << ": " << Describe(before[i]) << " became " << Describe(after[i]);
    ASSERT_TRUE(program_->Close());
}

}  // namespace
