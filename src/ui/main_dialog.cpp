// The main window: its controls, the three pages and the commands that load, save and send a picture.
#include "ui/main_dialog.h"

#include <commctrl.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "conduit_setup/conduit_installer.h"
#include "handheld_file/handheld_text.h"
#include "handheld_file/image_file_layout.h"
#include "handheld_file/image_file_writer.h"
#include "handheld_file/photo_title.h"
#include "handheld_file/picture_name.h"
#include "hotsync/disk_file.h"
#include "hotsync/hotsync_send.h"
#include "hotsync/hotsync_user_list.h"
#include "hotsync/safe_file_name.h"
#include "hotsync/user_lookup.h"
#include "platform/file_handle.h"
#include "platform/replacing_write.h"
#include "platform/scoped_win.h"
#include "platform/system_text.h"
#include "ui/display_scale.h"
#include "ui/dpi_layout.h"
#include "ui/file_dialogs.h"
#include "ui/grow_around.h"
#include "ui/hand_over.h"
#include "ui/photo_load.h"
#include "ui/resource_ids.h"
#include "ui/window_settings.h"

namespace {

// Posted at start so that the command line's picture loads once the window is on the screen.
constexpr UINT kLoadCommandLine = WM_APP + 1;
// Posted for each photo another copy handed over, so that the other copy's call returns before any box shows.
constexpr UINT kLoadHandedOver = WM_APP + 2;
// WM_DPICHANGED, which the system sends a per-monitor aware window moved to a monitor of another scale.
constexpr UINT kDpiChanged = 0x02E0;

constexpr std::size_t kTitleLimit = 31;
// A dropped path travels in a 260-character buffer: at most 259 characters and its terminating zero.
constexpr UINT kDropPathCapacity = 260;

constexpr char kNoPhotoYet[] = "No photo is open yet.  Please open a JPEG file first.";

constexpr int kPageOffsetX = 10;
constexpr int kPageOffsetY = 30;

// The box of a photo the JPEG library warned about: its caption, and what follows the library's own words.
constexpr char kWarningCaption[] = "JPEG Library Warning";
constexpr char kWarnedPhoto[] = "The photo is shown as far as it could be read.";

// The last part of path, the file's own name.
std::string FileNameOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The folder part of path, with its closing separator; empty for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

}  // namespace

std::string ProgramArgument(const std::string& commandLine) {
    if (commandLine.size() >= 2 && commandLine.front() == '"' && commandLine.back() == '"')
        return commandLine.substr(1, commandLine.size() - 2);
    return commandLine;
}

CMainDialog::CMainDialog(std::string commandLine)
    : CModalDialog(ids::kMainDialog), commandLine_(ProgramArgument(commandLine)) {}

bool CMainDialog::OnInitDialog() {
    // The window's own controls as the template made them, before any page or growth, for a later DPI.
    KeepDialogLayoutOnDpiChange(GetHwnd());
    dpi_ = WindowDpi(GetHwnd());
    layout_.Record(GetHwnd(), dpi_);
    templateFont_ = reinterpret_cast<HFONT>(SendMessageW(GetHwnd(), WM_GETFONT, 0, 0));
    for (CChildPage* page : {static_cast<CChildPage*>(&imagePage_), static_cast<CChildPage*>(&notePage_),
                             static_cast<CChildPage*>(&infoPage_)}) {
        page->Create(GetHwnd());
        // With visual styles the tab control's body is not the dialog colour: the page takes its texture.
        EnableThemeDialogTexture(page->GetHwnd(), ETDT_ENABLETAB);
    }
    for (const CDialog* page : {static_cast<const CDialog*>(&notePage_), static_cast<const CDialog*>(&infoPage_)})
        KeepDialogLayoutOnDpiChange(page->GetHwnd());
    noteLayout_.Record(notePage_.GetHwnd(), dpi_);
    infoLayout_.Record(infoPage_.GetHwnd(), dpi_);
    infoPage_.SetTooltipDpi(dpi_);
    // A page that grew to show the whole preview takes the tab control, and the window, along.
    GrowAround(GetHwnd(), GetItem(ids::kTabs), TabGrowth());
    WidenCutLabels(GetHwnd());
    ShowForDpi();
    SetWindowTextW(GetHwnd(), platform::Utf8ToWide(LoadResourceString(ids::kProgramCaption)).c_str());

    const MainWindowSettings settings = ReadMainWindowSettings();
    confirmation_ = settings.confirmation;
    topmost_ = settings.topmost;
    CheckDlgButton(GetHwnd(), ids::kShowConfirmation, confirmation_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(GetHwnd(), ids::kAlwaysOnTop, topmost_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    if (topmost_ != 0)
        SetTopmost(true);

    SendMessageW(GetItem(ids::kTitle), EM_LIMITTEXT, kTitleLimit, 0);

    HWND tabs = GetItem(ids::kTabs);
    int position = 0;
    for (unsigned text : {ids::kImageTab, ids::kNoteTab, ids::kInformationTab}) {
        std::wstring caption = platform::Utf8ToWide(LoadResourceString(text));
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption.data();
        SendMessageW(tabs, TCM_INSERTITEMW, position++, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(tabs, TCM_SETCURSEL, 0, 0);

    ShowWindow(imagePage_.GetHwnd(), SW_HIDE);
    ShowWindow(notePage_.GetHwnd(), SW_HIDE);
    ShowWindow(infoPage_.GetHwnd(), SW_HIDE);
    PlacePage(imagePage_);

    if (!commandLine_.empty())
        PostMessageW(GetHwnd(), kLoadCommandLine, 0, 0);
    // From now on a copy started with a photo hands it over to this window.
    SetPropW(GetHwnd(), kRunningWindowProperty, reinterpret_cast<HANDLE>(1));
    return true;
}

void CMainDialog::OnCancel() {
    // Closing: a copy started from now on waits for this one to end and runs on its own.
    closing_ = true;
    RemovePropW(GetHwnd(), kRunningWindowProperty);
    CModalDialog::OnCancel();
}

bool CMainDialog::TakeHandOver(const COPYDATASTRUCT& data) {
    std::wstring path;
    // Photos wait their turn while one loads; a copy whose photo finds no room left hears so and says so.
    constexpr std::size_t kMostWaiting = 64;
    if (closing_ || handedOver_.size() >= kMostWaiting || !ReadHandOver(data, path))
        return false;
    if (!path.empty()) {
        handedOver_.push_back(platform::WideToUtf8(path));
        PostMessageW(GetHwnd(), kLoadHandedOver, 0, 0);
    }
    if (IsIconic(GetHwnd()))
        ShowWindow(GetHwnd(), SW_RESTORE);
    SetForegroundWindow(GetHwnd());
    return true;
}

SIZE CMainDialog::TabGrowth() const {
    // The page's place grows with the scale (PlacePage): the tab control grows by as much again, so that the page
    // stays inside it.
    const SIZE page = imagePage_.GetGrowth();
    return SIZE{page.cx + MulDiv(kPageOffsetX, static_cast<int>(dpi_), 96) - kPageOffsetX,
                page.cy + MulDiv(kPageOffsetY, static_cast<int>(dpi_), 96) - kPageOffsetY};
}

void CMainDialog::ShowForDpi() {
    // The icons at the sizes the system asks at this DPI.
    for (const auto& [size, which, icon] :
         {std::tuple{SM_CXICON, ICON_BIG, &icon_}, std::tuple{SM_CXSMICON, ICON_SMALL, &smallIcon_}}) {
        const int side = SystemMetricAt(size, dpi_);
        *icon = static_cast<HICON>(
            LoadImageA(ResourceModule(), MAKEINTRESOURCEA(ids::kProgramIcon), IMAGE_ICON, side, side, LR_SHARED));
        SendMessageW(GetHwnd(), WM_SETICON, which, reinterpret_cast<LPARAM>(*icon));
    }
    // The banner and the Information page's picture drawn for the scale; at 96 DPI the template's own stay.
    for (const auto& [id, control, kept] :
         {std::tuple{ids::kBanner, GetItem(ids::kBannerPicture), &banner_},
          std::tuple{ids::kInfoPicture, infoPage_.GetItem(ids::kPictureLink), &infoPicture_}}) {
        if (dpi_ == kStandardDpi && !kept->IsValid())
            continue;
        if (HBITMAP scaled = ScaledBitmap(ResourceModule(), id, dpi_)) {
            SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(scaled));
            kept->Reset(scaled);
        }
    }
}

void CMainDialog::OnDpiChanged(UINT dpi, const RECT* suggested) {
    if (dpi == 0 || dpi == dpi_)
        return;
    dpi_ = dpi;
    HFONT font = ScaledFont(templateFont_, layout_.RecordedDpi(), dpi);
    const SIZE client = layout_.Apply(dpi, font);
    imagePage_.Rescale(dpi, font);
    for (const auto& [layout, page] : {std::pair{&noteLayout_, static_cast<CDialog*>(&notePage_)},
                                       std::pair{&infoLayout_, static_cast<CDialog*>(&infoPage_)}}) {
        const SIZE size = layout->Apply(dpi, font);
        SetWindowPos(page->GetHwnd(), nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (font) {
        SendMessageW(GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        for (CDialog* page :
             {static_cast<CDialog*>(&imagePage_), static_cast<CDialog*>(&notePage_), static_cast<CDialog*>(&infoPage_)})
            SendMessageW(page->GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        font_.Reset(font);
    }
    infoPage_.SetTooltipDpi(dpi);
    // The window's own size at this DPI, then the growth the preview needs here.
    const SIZE outer = WindowSizeForClient(GetHwnd(), client.cx, client.cy, dpi);
    RECT now{};
    GetWindowRect(GetHwnd(), &now);
    const RECT place = suggested ? *suggested : now;
    SetWindowPos(GetHwnd(), nullptr, place.left, place.top, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    GrowAround(GetHwnd(), GetItem(ids::kTabs), TabGrowth());
    WidenCutLabels(GetHwnd());
    ShowForDpi();
    const LRESULT selected = SendMessageW(GetItem(ids::kTabs), TCM_GETCURSEL, 0, 0);
    PlacePage(selected == 1   ? static_cast<const CDialog&>(notePage_)
              : selected == 2 ? static_cast<const CDialog&>(infoPage_)
                              : imagePage_);
    RedrawWindow(GetHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
}

void CMainDialog::SetTopmost(bool topmost) {
    SetWindowPos(GetHwnd(), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CMainDialog::OnDestroy() {
    RemovePropW(GetHwnd(), kRunningWindowProperty);
    WriteMainWindowSettings({confirmation_, topmost_});
}

bool CMainDialog::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) {
    (void)wParam;
    switch (message) {
        case WM_COPYDATA: {
            const bool taken = lParam != 0 && TakeHandOver(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            SetWindowLongPtrW(GetHwnd(), DWLP_MSGRESULT, taken ? TRUE : FALSE);
            result = TRUE;
            return true;
        }
        case kLoadHandedOver:
            if (!handedOver_.empty()) {
                const std::string path = handedOver_.front();
                handedOver_.pop_front();
                LoadPicture(path);
            }
            result = TRUE;
            return true;
        case kLoadCommandLine:
            // The dialog manager shows a modal dialog only once its queue is empty; this message comes first.
            if (!IsWindowVisible(GetHwnd())) {
                ShowWindow(GetHwnd(), SW_SHOWNORMAL);
                UpdateWindow(GetHwnd());
            }
            LoadPicture(commandLine_);
            result = TRUE;
            return true;
        case kDpiChanged:
            OnDpiChanged(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            result = TRUE;
            return true;
        case WM_QUERYDRAGICON:
            result = reinterpret_cast<INT_PTR>(icon_);
            return true;
        default:
            return false;
    }
}

bool CMainDialog::OnPaint() {
    if (!IsIconic(GetHwnd()))
        return false;
    const platform::ScopedPaint paint(GetHwnd());
    HDC dc = paint.Get();
    SendMessageW(GetHwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    RECT client{};
    GetClientRect(GetHwnd(), &client);
    const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(dc, x, y, icon_);
    return true;
}

bool CMainDialog::OnCommand(int id, int code, HWND control) {
    if (id >= ids::kFirstUserCommand && id <= ids::kLastUserCommand) {
        SendToUser(id - ids::kFirstUserCommand);
        return true;
    }
    if (code != BN_CLICKED)
        return CModalDialog::OnCommand(id, code, control);
    switch (id) {
        case ids::kOpen:
            OnOpen();
            return true;
        case ids::kSave:
            OnSave();
            return true;
        case ids::kSendToHotSync:
            OnSendToHotSync();
            return true;
        case ids::kAlwaysOnTop:
            topmost_ = IsDlgButtonChecked(GetHwnd(), ids::kAlwaysOnTop) == BST_CHECKED ? 1 : 0;
            SetTopmost(topmost_ != 0);
            return true;
        case ids::kShowConfirmation:
            confirmation_ = IsDlgButtonChecked(GetHwnd(), ids::kShowConfirmation) == BST_CHECKED ? 1 : 0;
            return true;
        default:
            return CModalDialog::OnCommand(id, code, control);
    }
}

bool CMainDialog::OnNotify(const NMHDR& header, LRESULT& result) {
    if (header.idFrom != static_cast<UINT_PTR>(ids::kTabs) || header.code != static_cast<UINT>(TCN_SELCHANGE))
        return false;
    OnTabChanged();
    result = 0;
    return true;
}

void CMainDialog::OnTabChanged() {
    const LRESULT selected = SendMessageW(GetItem(ids::kTabs), TCM_GETCURSEL, 0, 0);
    ShowWindow(notePage_.GetHwnd(), SW_HIDE);
    ShowWindow(imagePage_.GetHwnd(), SW_HIDE);
    ShowWindow(infoPage_.GetHwnd(), SW_HIDE);
    if (selected == 0)
        PlacePage(imagePage_);
    else if (selected == 1)
        PlacePage(notePage_);
    else if (selected == 2) {
        // Asked anew each time: the desktop sync software may have been installed since.
        if (!CConduitInstaller().LoadConduitManager().IsLoaded())
            ShowError(ids::kNoConduitManager, ids::kErrorCaption, GetHwnd());
        PlacePage(infoPage_);
    }
}

void CMainDialog::PlacePage(const CDialog& page) {
    HWND tabs = GetItem(ids::kTabs);
    RECT frame{};
    GetWindowRect(tabs, &frame);
    MapWindowPoints(nullptr, GetHwnd(), reinterpret_cast<POINT*>(&frame), 2);
    // The page sits just above the tab control, so the control never paints over it and Tab reaches the
    // page's controls before the control's own.
    HWND above = GetWindow(tabs, GW_HWNDPREV);
    UINT flags = SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE;
    if (above == page.GetHwnd())
        flags |= SWP_NOZORDER;
    // The offsets are pixels at 96 DPI and grow with the scale, as the tab control's row of tabs does.
    SetWindowPos(page.GetHwnd(), above ? above : HWND_TOP,
                 frame.left + MulDiv(kPageOffsetX, static_cast<int>(dpi_), 96),
                 frame.top + MulDiv(kPageOffsetY, static_cast<int>(dpi_), 96), 0, 0, flags);
    ShowWindow(page.GetHwnd(), SW_SHOW);
}

bool CMainDialog::OnDropFiles(HDROP drop) {
    std::array<wchar_t, kDropPathCapacity> path{};
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    const UINT length = count > 0 ? DragQueryFileW(drop, 0, nullptr, 0) : 0;
    const bool fits =
        count > 0 && length < kDropPathCapacity && DragQueryFileW(drop, 0, path.data(), kDropPathCapacity) == length;
    if (count == 0)
        return true;
    if (fits)
        LoadPicture(platform::WideToUtf8(path.data()));
    else
        ShowError(ids::kPathTooLong, ids::kErrorCaption, GetHwnd());
    return true;
}

void CMainDialog::LoadPicture(const std::string& path) {
    const PictureName name = SplitPictureName(path);
    if (!IsPhotoExtension(name.extension)) {
        ShowError(ids::kWrongFileType, ids::kErrorCaption, GetHwnd());
        return;
    }
    // The file's path buffer holds 255 characters; a longer path would have to be cut and name another file.
    if (path.size() >= CFilePath::kCapacity ||
        CFilePath::PathCharacters(path.c_str(), path.size()) > CFilePath::kMostCharacters) {
        ShowError(ids::kPathTooLong, ids::kErrorCaption, GetHwnd());
        return;
    }
    // The photo is made into pictures of its own: what is shown now stays, whole, unless the new one loads.
    auto picture = std::make_unique<CHandheldPicture>();
    picture->settings = imagePage_.GetSettings();
    const PhotoLoad load = LoadPhoto(path, FileNameOf(path), *picture);
    const std::string errorCaption = LoadResourceString(ids::kErrorCaption);
    switch (load.outcome) {
        case PhotoLoad::Outcome::Loaded:
            break;
        case PhotoLoad::Outcome::CannotOpen:
            ShowError(ids::kReadingError, ids::kErrorCaption, GetHwnd());
            return;
        case PhotoLoad::Outcome::NotJpeg:
            ShowBox(load.message + ".\n\n" + LoadResourceString(ids::kWrongFileType), errorCaption,
                    platform::MessageIcon::Error);
            return;
        case PhotoLoad::Outcome::Unreadable: {
            // The JPEG text for a JPEG; a PNG or HEIF photo the library could not read gets its own.
            const bool other = load.type == PictureType::Png || load.type == PictureType::Heif;
            const std::string text = LoadResourceString(other ? ids::kPhotoReadingError : ids::kReadingError);
            ShowBox(load.message.empty() ? text : text + "\n\n" + load.message, errorCaption,
                    platform::MessageIcon::Error);
            return;
        }
        case PhotoLoad::Outcome::CannotFit:
            // A picture that decodes but cannot be fitted to the handheld's box (a side of the fit above 32767, or
            // no memory for it) would leave nothing to show or write.
            ShowError(ids::kCannotFit, ids::kErrorCaption, GetHwnd());
            return;
    }
    imagePage_.SetPicture(std::move(picture));
    photoWidth_ = load.width;
    photoHeight_ = load.height;
    SetItemText(ids::kFilePath, path);
    // What the handheld's character set cannot hold becomes '_', so the title box holds only what can be written.
    SetItemText(ids::kTitle, TitleForPhoto(path, Encoder(), image_file::kNameMaxLength).text);
    photoPath_ = path;
    // The next Open starts in this photo's folder.
    if (const std::string folder = FolderOf(path); !folder.empty())
        WriteLastFolder(folder);
    for (int id : {ids::kOriginal, ids::kPalmPilot, ids::kContrast, ids::kBrightness, ids::kReset, ids::kSixteenLevels})
        imagePage_.EnableItem(id, true);
    notePage_.EnableItem(ids::kNoteBox, true);
    notePage_.ClearNote();
    for (int id : {ids::kTitle, ids::kSave, ids::kSendToHotSync, ids::kShowConfirmation})
        EnableItem(id, true);

    SendMessageW(GetItem(ids::kTabs), TCM_SETCURSEL, 0, 0);
    ShowWindow(notePage_.GetHwnd(), SW_HIDE);
    ShowWindow(infoPage_.GetHwnd(), SW_HIDE);
    PlacePage(imagePage_);

    // The photo is in the window; a damaged one that still loaded says so once, as a warning.
    if (!load.message.empty())
        ShowBox(load.message + ".\n\n" + kWarnedPhoto, kWarningCaption, platform::MessageIcon::Exclamation);
}

std::string CMainDialog::OpenStartFolder() const {
    const std::string folder = ReadLastFolder();
    if (!folder.empty() && platform::FolderExists(folder.c_str()))
        return folder;
    // The first time, or when that folder is gone: the person's pictures, never the program's own folder.
    return PicturesFolder();
}

void CMainDialog::OnOpen() {
    std::string path;
    if (AskOpenPath(OpenStartFolder(), path))
        LoadPicture(path);
}

void CMainDialog::OnSave() {
    if (!ShowWhetherLoaded())
        return;
    const std::string title = GetItemText(ids::kTitle);
    HandheldTexts texts;
    if (!ConvertTexts(title, texts, kNothingSaved))
        return;
    // The title proposes the file's name; what cannot stand in a file name is made "_".
    const std::string proposed = title.empty() ? std::string("untitled") : MakeSafeFileName(title);
    std::string path;
    if (!AskSavePath(FolderOf(photoPath_), proposed, path))
        return;
    // The title box may have changed while the dialog was open: its text then is what is written.
    if (!ConvertTexts(GetItemText(ids::kTitle), texts, kNothingSaved))
        return;
    std::string error;
    const bool written = platform::WriteReplacing(
        path, [&](const char* file, std::string& failure) { return WriteImage(file, texts, failure); }, error);
    if (!written)
        ShowBox(error, LoadResourceString(ids::kErrorCaption), platform::MessageIcon::Error);
}

bool CMainDialog::ShowWhetherLoaded() {
    if (imagePage_.HasPicture())
        return true;
    // The buttons are disabled until a photo loads; a command that arrives all the same still says why nothing
    // happens.
    ShowBox(kNoPhotoYet, LoadResourceString(ids::kErrorCaption), platform::MessageIcon::Error);
    return false;
}

CharacterEncoder CMainDialog::Encoder() const {
    return [this](char32_t character, std::string& bytes) { return charset_.Encode(character, bytes); };
}

bool CMainDialog::ConvertTexts(const std::string& title, HandheldTexts& texts, const char* undone) {
    std::array<char, CNotePage::kNoteTextCapacity> note{};
    notePage_.GetNoteText(note.data(), note.size());
    const HandheldText convertedTitle = ConvertUserText(title, Encoder(), image_file::kNameMaxLength);
    const HandheldText convertedNote = ConvertUserText(note.data(), Encoder(), image_file::kNoteMaxLength);
    const char* what = convertedTitle.refused != 0 ? "title" : convertedNote.refused != 0 ? "note" : nullptr;
    if (what != nullptr) {
        const char32_t refused = convertedTitle.refused != 0 ? convertedTitle.refused : convertedNote.refused;
        ShowBox(std::string("The ") + what + " holds " + DescribeCharacter(refused) +
                    ", a character the handheld cannot show: its character set (" + charset_.Name() +
                    ") has no such character.\n\nPlease change the " + what + "; " + undone + ".",
                LoadResourceString(ids::kErrorCaption), platform::MessageIcon::Error);
        return false;
    }
    texts.title = convertedTitle.bytes;
    texts.note = convertedNote.bytes;
    return true;
}

void CMainDialog::OnSendToHotSync() {
    if (!ShowWhetherLoaded())
        return;
    HandheldTexts texts;
    if (!ConvertTexts(GetItemText(ids::kTitle), texts, kNothingQueued))
        return;
    CHotSyncUserList users;
    if (!users.IsValid()) {
        ShowNotQueued(DescribeUserListFailure(users));
        return;
    }
    const std::int16_t count = users.GetCount();
    if (count < 2) {
        SendToUser(0);
        return;
    }
    const platform::ScopedMenu menu(CreatePopupMenu());
    if (!menu.Get())
        return;
    for (std::int16_t index = 0; index < count; ++index) {
        std::array<char, kUserNameCapacity> name{};
        if (users.GetName(index, name.data(), name.size()) != 0)
            break;  // the records after an unreadable one cannot be read either
        AppendMenuW(menu.Get(), MF_STRING, static_cast<UINT_PTR>(ids::kFirstUserCommand + index),
                    platform::Utf8ToWide(name.data()).c_str());
    }
    RECT button{};
    GetWindowRect(GetItem(ids::kSendToHotSync), &button);
    // The pick comes back as a command of its own once the menu has closed.
    TrackPopupMenu(menu.Get(), TPM_LEFTALIGN | TPM_LEFTBUTTON, button.left + 10, button.bottom, 0, GetHwnd(), nullptr);
}

void CMainDialog::SendToUser(int index) {
    CHotSyncUserList users;
    if (!users.IsValid()) {
        ShowNotQueued(DescribeUserListFailure(users));
        return;
    }
    const std::string title = GetItemText(ids::kTitle);
    HandheldTexts texts;
    if (!ConvertTexts(title, texts, kNothingQueued))
        return;
    std::string reason;
    // The title names the queued file in UTF-8; its converted bytes go into the file.
    const bool queued = SendToHotSync(
        users, static_cast<std::int16_t>(index), title,
        [&](const char* file, std::string& failure) { return WriteImage(file, texts, failure); }, reason);
    if (!queued) {
        ShowNotQueued(reason);
        return;
    }
    if (confirmation_ != 0)
        ShowBox(LoadResourceString(ids::kSentConfirmation), LoadResourceString(ids::kSentCaption),
                platform::MessageIcon::None);
}

void CMainDialog::ShowNotQueued(const std::string& reason) {
    ShowBox(LoadResourceString(ids::kNotQueued) + "\n\n" + reason, LoadResourceString(ids::kErrorCaption),
            platform::MessageIcon::Error);
}

bool CMainDialog::WriteImage(const char* path, const HandheldTexts& texts, std::string& error) {
    const CHandheldPicture& picture = imagePage_.GetPicture();
    return WriteImageFile(path, texts.title, texts.note, picture.GetDepth(), picture.GetConvertedPicture(),
                          picture.GetPanX(), picture.GetPanY(), error);
}

void CMainDialog::ShowError(unsigned text, unsigned caption, HWND owner) {
    platform::Message message;
    message.owner = owner;
    message.text = LoadResourceString(text);
    message.caption = LoadResourceString(caption);
    message.icon = platform::MessageIcon::Error;
    platform::ShowMessage(message);
}

void CMainDialog::ShowBox(const std::string& text, const std::string& caption, platform::MessageIcon icon) const {
    platform::Message message;
    message.owner = GetHwnd();
    message.text = text;
    message.caption = caption;
    message.icon = icon;
    platform::ShowMessage(message);
}

bool CMainDialog::AskOpenPath(const std::string& folder, std::string& path) {
    return AskOpenFilePath(GetHwnd(), folder, path);
}

bool CMainDialog::AskSavePath(const std::string& folder, const std::string& proposed, std::string& path) {
    return AskSaveFilePath(GetHwnd(), folder, proposed, path);
}
