// The Image page: settings in, controls to CHandheldPicture, the 160 x 160 window out to the screen.
#include "ui/image_page.h"

#include <commctrl.h>

#include <algorithm>

#include "imaging/handheld_conversion.h"
#include "imaging/preview_window.h"
#include "platform/scoped_win.h"
#include "settings/registry_key.h"
#include "settings/registry_paths.h"
#include "ui/display_scale.h"
#include "ui/grow_around.h"
#include "ui/resource_ids.h"

namespace {

constexpr std::int32_t kTrackbarTop = 255;
constexpr std::int32_t kPanPage = handheld::kWindowSide;

std::int32_t TrackbarPosition(HWND trackbar) {
    return static_cast<std::int32_t>(SendMessageA(trackbar, TBM_GETPOS, 0, 0));
}

void SetTrackbar(HWND trackbar, std::int32_t position) {
    SendMessageA(trackbar, TBM_SETPOS, TRUE, position);
}

}  // namespace

CImagePage::CImagePage() : CChildPage(ids::kImagePage), picture_(std::make_unique<CHandheldPicture>()) {}

bool CImagePage::OnInitDialog() {
    KeepDialogLayoutOnDpiChange(GetHwnd());
    layout_.Record(GetHwnd(), WindowDpi(GetHwnd()));
    FitPreviewFrame(layout_.RecordedDpi());
    mode_ = 1;
    picture_->settings = CHandheldPicture::Settings{};
    {
        CRegistryKey key(kCurrentUser, kSettingsKeyPath, false);
        if (key.IsOpen()) {
            auto read = [&key](const char* name, std::int32_t& member) {
                std::uint32_t number = static_cast<std::uint32_t>(member);
                if (key.ReadNumber(number, name) == 0)
                    member = static_cast<std::int32_t>(number);
            };
            read("mode", mode_);
            read("contrast", picture_->settings.contrast);
            read("brightness", picture_->settings.brightness);
            read("islevel16", picture_->settings.sixteen_levels);
        }
    }
    // What the registry holds is outside input: the page keeps only values its controls can show, so the
    // picture is always converted as the buttons and sliders say.
    mode_ = mode_ == 1 ? 1 : 0;
    picture_->settings.contrast = std::clamp(picture_->settings.contrast, 0, kTrackbarTop);
    picture_->settings.brightness = std::clamp(picture_->settings.brightness, 0, kTrackbarTop);
    picture_->settings.sixteen_levels = picture_->settings.sixteen_levels != 0 ? 1 : 0;
    CheckDlgButton(GetHwnd(), mode_ == 1 ? ids::kPalmPilot : ids::kOriginal, BST_CHECKED);
    CheckDlgButton(GetHwnd(), ids::kSixteenLevels,
                   picture_->settings.sixteen_levels != 0 ? BST_CHECKED : BST_UNCHECKED);
    for (const auto& [id, value] : {std::pair{ids::kContrast, picture_->settings.contrast},
                                    std::pair{ids::kBrightness, picture_->settings.brightness}}) {
        SendMessageA(GetItem(id), TBM_SETRANGE, TRUE, MAKELPARAM(0, kTrackbarTop));
        SetTrackbar(GetItem(id), value);
    }
    return true;
}

// The template's units make the frame 162 x 161 pixels with Windows' dialog font at 96 DPI: the window, drawn inside
// the frame's line, covers the bottom line and no more. Where the font is smaller (under Wine its base units are
// 6 x 12 instead of 6 x 13, and the frame is 162 x 149) the window would run into the pan bar below; there the
// frame grows until the whole window shows inside its line, and the pan bars and the rest of the page move with it.
// At a higher DPI the window is drawn scale times as large (PreviewScale) and the same rule holds for its size; a
// frame larger than the window closes around it, and the etched line around the frame and the pan bars close in
// with it, so that nothing stands loose around the picture.
void CImagePage::FitPreviewFrame(UINT dpi) {
    scale_ = PreviewScale(dpi);
    HWND frame = GetItem(ids::kPreviewFrame);
    RECT rect{};
    GetWindowRect(frame, &rect);
    const LONG width = rect.right - rect.left;
    const LONG height = rect.bottom - rect.top;
    const LONG side = handheld::kWindowSide * scale_;
    const LONG fits = side + 1;   // the window below or right of the frame's first line
    const LONG whole = side + 2;  // the window inside both lines
    growth_.cx = width < fits ? whole - width : 0;
    growth_.cy = height < fits ? whole - height : 0;
    GrowAround(GetHwnd(), frame, growth_);
    // Where the scale leaves the frame wider or taller than the window (at 150 % its 1.5 times the size holds a
    // window drawn once), the frame closes around the window, centred where it was, and takes the etched line
    // that encloses it and the pan bars beside and below it along.
    GetWindowRect(frame, &rect);
    MapWindowPoints(nullptr, GetHwnd(), reinterpret_cast<POINT*>(&rect), 2);
    const LONG left = rect.right - rect.left > whole ? rect.left + (rect.right - rect.left - whole) / 2 : rect.left;
    const LONG top = rect.bottom - rect.top > whole ? rect.top + (rect.bottom - rect.top - whole) / 2 : rect.top;
    const LONG right = rect.right - rect.left > whole ? left + whole : rect.right;
    const LONG bottom = rect.bottom - rect.top > whole ? top + whole : rect.bottom;
    CloseAround(GetHwnd(), frame, RECT{left, top, right, bottom});
}

void CImagePage::Rescale(UINT dpi, HFONT font) {
    const SIZE client = layout_.Apply(dpi, font);
    const SIZE outer = WindowSizeForClient(GetHwnd(), client.cx, client.cy, dpi);
    SetWindowPos(GetHwnd(), nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    FitPreviewFrame(dpi);
    shown_.Release();
    InvalidateRect(GetHwnd(), nullptr, TRUE);
}

void CImagePage::OnDestroy() {
    CRegistryKey key(kCurrentUser, kSettingsKeyPath, true);
    if (!key.IsOpen())
        return;
    key.WriteDword(static_cast<std::uint32_t>(mode_), "mode");
    key.WriteDword(static_cast<std::uint32_t>(picture_->settings.contrast), "contrast");
    key.WriteDword(static_cast<std::uint32_t>(picture_->settings.brightness), "brightness");
    key.WriteDword(static_cast<std::uint32_t>(picture_->settings.sixteen_levels), "islevel16");
}

void CImagePage::SetPicture(std::unique_ptr<CHandheldPicture> picture) {
    if (!picture)
        return;
    picture->settings = picture_->settings;
    picture_ = std::move(picture);
    const CHandheldPicture::PanAxis axis = picture_->GetPanAxis();
    EnableItem(ids::kHorizontalPan, axis == CHandheldPicture::PanAxis::Horizontal);
    EnableItem(ids::kVerticalPan, axis == CHandheldPicture::PanAxis::Vertical);
    // A bar that has nothing to pan for this picture still shows its start.
    SetScrollPos(GetItem(ids::kHorizontalPan), SB_CTL, 0, TRUE);
    SetScrollPos(GetItem(ids::kVerticalPan), SB_CTL, 0, TRUE);

    const CRasterImage& converted = picture_->GetConvertedPicture();
    if (axis != CHandheldPicture::PanAxis::None) {
        const bool horizontal = axis == CHandheldPicture::PanAxis::Horizontal;
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        info.nMin = 0;
        info.nMax = (horizontal ? converted.GetWidth() : converted.GetHeight()) - 1;
        info.nPage = kPanPage;
        info.nPos = 0;
        SetScrollInfo(GetItem(horizontal ? ids::kHorizontalPan : ids::kVerticalPan), SB_CTL, &info, TRUE);
    }
    DrawPreview();
}

bool CImagePage::OnCommand(int id, int code, HWND control) {
    if (code != BN_CLICKED)
        return CChildPage::OnCommand(id, code, control);
    switch (id) {
        case ids::kPalmPilot:
            mode_ = 1;
            DrawPreview();
            return true;
        case ids::kOriginal:
            mode_ = 0;
            DrawPreview();
            return true;
        case ids::kSixteenLevels:
            picture_->settings.sixteen_levels =
                IsDlgButtonChecked(GetHwnd(), ids::kSixteenLevels) == BST_CHECKED ? 1 : 0;
            Reconvert();
            return true;
        case ids::kReset:
            picture_->settings.contrast = CHandheldPicture::kDefaultContrast;
            picture_->settings.brightness = CHandheldPicture::kDefaultBrightness;
            SetTrackbar(GetItem(ids::kContrast), picture_->settings.contrast);
            SetTrackbar(GetItem(ids::kBrightness), picture_->settings.brightness);
            Reconvert();
            return true;
        default:
            return CChildPage::OnCommand(id, code, control);
    }
}

// Every trackbar notification reconverts, each step of a drag included, so the picture follows the thumb. The
// notifications go on to the dialog's default handling as well.
bool CImagePage::OnHScroll(int code, int position, HWND control) {
    if (!control)
        return false;
    if (control == GetItem(ids::kBrightness)) {
        picture_->settings.brightness = TrackbarPosition(control);
        Reconvert();
    } else if (control == GetItem(ids::kContrast)) {
        picture_->settings.contrast = TrackbarPosition(control);
        Reconvert();
    } else if (control == GetItem(ids::kHorizontalPan)) {
        picture_->SetPanPosition(MovePanBar(ids::kHorizontalPan, code, position));
        DrawPreview();
    }
    return false;
}

bool CImagePage::OnVScroll(int code, int position, HWND control) {
    if (control && control == GetItem(ids::kVerticalPan)) {
        picture_->SetPanPosition(MovePanBar(ids::kVerticalPan, code, position));
        DrawPreview();
    }
    return false;
}

std::int32_t CImagePage::MovePanBar(int id, int code, int position) {
    HWND bar = GetItem(id);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(bar, SB_CTL, &info);
    const std::int32_t page = static_cast<std::int32_t>(info.nPage);
    std::int32_t next = info.nPos;
    switch (code) {
        case SB_LINEUP:  // SB_LINELEFT
            next = info.nPos - 1;
            break;
        case SB_LINEDOWN:  // SB_LINERIGHT
            next = info.nPos + 1;
            break;
        case SB_PAGEUP:  // SB_PAGELEFT
            next = info.nPos - page;
            break;
        case SB_PAGEDOWN:  // SB_PAGERIGHT
            next = info.nPos + page;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            next = position;
            break;
        case SB_TOP:  // SB_LEFT
            next = info.nMin;
            break;
        case SB_BOTTOM:  // SB_RIGHT
            next = info.nMax;
            break;
        default:
            break;
    }
    const std::int32_t last = std::max(info.nMin, info.nMax - page + 1);
    SetScrollPos(bar, SB_CTL, std::clamp(next, info.nMin, last), TRUE);
    return GetScrollPos(bar, SB_CTL);
}

void CImagePage::Reconvert() {
    picture_->Convert();
    DrawPreview();
}

bool CImagePage::OnPaint() {
    const platform::ScopedPaint paint(GetHwnd());
    DrawPreview(paint.Get());
    return true;
}

void CImagePage::DrawPreview() {
    const platform::ScopedGetDc dc(GetHwnd());
    if (dc.Get())
        DrawPreview(dc.Get());
}

// The 160 x 160 window at the preview's scale, each handheld pixel a block of scale x scale screen pixels, centred
// inside the frame's line (at its inner top-left corner where the frame is just the window's size).
void CImagePage::DrawPreview(HDC dc) {
    if (!HasPicture())
        return;
    const bool converted = mode_ != 0;
    const CRasterImage& source = converted ? picture_->GetConvertedPicture() : picture_->GetColourPicture();
    if (!handheld::DrawWindow(source, picture_->GetPanX(), picture_->GetPanY(), scale_,
                              converted ? handheld::WindowColours::HandheldGreys : handheld::WindowColours::AsStored,
                              picture_->settings.sixteen_levels != 0, shown_))
        return;
    RECT frame{};
    GetWindowRect(GetItem(ids::kPreviewFrame), &frame);
    MapWindowPoints(nullptr, GetHwnd(), reinterpret_cast<POINT*>(&frame), 2);
    InflateRect(&frame, -1, -1);
    const int side = shown_.GetWidth();
    const int left = frame.left + std::max(0, static_cast<int>(frame.right - frame.left) - side) / 2;
    const int top = frame.top + std::max(0, static_cast<int>(frame.bottom - frame.top) - side) / 2;
    const platform::ScopedMemoryDc memory(dc);
    const platform::ScopedSelectObject bitmap(memory.Get(), shown_.GetBitmap());
    if (bitmap.IsSelected())
        BitBlt(dc, left, top, side, side, memory.Get(), 0, 0, SRCCOPY);
}
