// The Information page: the maker's texts come from the string table, where the addresses are kept; the conduit
// buttons drive CConduitInstaller.
#include "ui/info_page.h"

#include "conduit_setup/conduit_installer.h"
#include "conduit_setup/hotsync_manager_restart.h"
#include "platform/message_presenter.h"
#include "ui/display_scale.h"
#include "ui/resource_ids.h"

namespace {

// A box of the page's, without an icon.
platform::MessageAnswer Ask(HWND owner, unsigned text, unsigned caption, platform::MessageButtons buttons) {
    platform::Message message;
    message.owner = owner;
    message.text = LoadResourceString(text);
    message.caption = LoadResourceString(caption);
    message.buttons = buttons;
    return platform::ShowMessage(message);
}

}  // namespace

CInfoPage::CInfoPage() : CChildPage(ids::kInfoPage) {}

bool CInfoPage::OnInitDialog() {
    SetItemText(ids::kCompanyText, LoadResourceString(ids::kCompanyName));
    SetItemText(ids::kYearText, LoadResourceString(ids::kYearLine));
    SetItemText(ids::kCreditText, LoadResourceString(ids::kCreditLine));
    SetItemText(ids::kWebLink, LoadResourceString(ids::kWebAddress));
    SetItemText(ids::kMailLink, LoadResourceString(ids::kMailText));

    // The picture shows a bitmap, not a text: it keeps its size and its empty text.
    pictureLink_.SetOptions(CHyperLink::kDefaultOptions & ~CHyperLink::kFitToText);
    pictureLink_.Attach(GetItem(ids::kPictureLink));
    webLink_.Attach(GetItem(ids::kWebLink));
    mailLink_.Attach(GetItem(ids::kMailLink));
    // The mail link shows "email: " and the address, and opens the "mailto:" target.
    const std::string site = LoadResourceString(ids::kWebAddress);
    webLink_.SetTarget(site);
    mailLink_.SetTarget(LoadResourceString(ids::kMailTarget));
    pictureLink_.SetTarget(site);
    // The main window can also reach these links through the page's getters, but targets and
    // captions are set here, once, after all three are attached.
    for (CHyperLink* link : {&pictureLink_, &webLink_, &mailLink_})
        link->SetMessageCaption(LoadResourceString(ids::kProgramCaption));

    // Comes last because it can put up an error box of its own. When the check gives no answer
    // about registration, both buttons stay as the template made them.
    UpdateConduitButtons();
    return true;
}

// The main window calls this once the page exists and again after each change of DPI, so it must
// work with and without an earlier font in tooltipFont_.
void CInfoPage::SetTooltipDpi(UINT dpi) {
    HFONT font = StatusFontAt(dpi);
    // With no new font, the links and tooltipFont_ both keep the earlier one, so the two stay in
    // step.
    if (!font)
        return;
    for (const CHyperLink* link : {&pictureLink_, &webLink_, &mailLink_})
        link->SetTooltipFont(font);
    // The tooltips have the new font now: the old one can go.
    tooltipFont_.Reset(font);
}

bool CInfoPage::OnCommand(int id, int code, HWND control) {
    if (code == BN_CLICKED && id == ids::kInstallConduit) {
        OnInstall();
        return true;
    }
    if (code == BN_CLICKED && id == ids::kRemoveConduit) {
        OnUninstall();
        return true;
    }
    // Other commands go to the base class, and so do notifications from the two conduit buttons
    // that are not clicks.
    return CChildPage::OnCommand(id, code, control);
}

void CInfoPage::UpdateConduitButtons() {
    // The page keeps no installer between calls: each check, install or removal makes a temporary
    // one for that request alone.
    switch (CConduitInstaller().CheckConduitManager()) {
        case ConduitManagerCheck::NoLibrary:
            return;  // the main window says so when the tab is chosen
        case ConduitManagerCheck::NoVersionEntry:
            ShowConduitError(ids::kConduitEntryPointsMissing);
            return;
        case ConduitManagerCheck::OldVersion:
            ShowConduitError(ids::kConduitManagerTooOld);
            return;
        case ConduitManagerCheck::Registered:
            SetConduitButtons(true);
            return;
        case ConduitManagerCheck::NotRegistered:
            SetConduitButtons(false);
            return;
    }
}

void CInfoPage::OnInstall() {
    const InstallResult result = CConduitInstaller().InstallConduit();
    // Tested apart from the outcome, so this box can be followed by a second one from the switch,
    // or by the success message.
    if (result.undoEntryPointMissing)
        ShowConduitError(ids::kConduitManagerTooOld);
    switch (result.outcome) {
        case InstallOutcome::NoLibrary:
            ShowConduitError(ids::kNoConduitManager);
            return;
        case InstallOutcome::MissingEntryPoint:
            ShowConduitError(ids::kConduitManagerTooOld);
            return;
        case InstallOutcome::SetStepFailed:
        case InstallOutcome::LibraryNotWritten:
            ShowConduitError(ids::kConduitNotInstalled);
            return;
        // Ends without a box from this page, and the buttons stay as they were.
        case InstallOutcome::InstallRefused:
            return;
        // A conduit that is already registered counts as success: the same message appears,
        // Install goes grey and a running HotSync Manager is restarted.
        case InstallOutcome::AlreadyRegistered:
        case InstallOutcome::Installed:
            break;
    }
    // Reached only through the break above. The failure cases return earlier, so Install stays
    // available for another try.
    SetConduitButtons(true);
    ShowConduitMessage(ids::kConduitInstalled);
    RestartHotSyncManagerIfRunning();
}

void CInfoPage::OnUninstall() {
    // Any answer other than Yes leaves before the installer is touched, with registration and
    // buttons unchanged.
    if (Ask(GetHwnd(), ids::kRemoveConduitQuestion, ids::kConduitCaption, platform::MessageButtons::YesNo) !=
        platform::MessageAnswer::Yes)
        return;
    // Only this outcome gets a box; after it, as after the others, the lines below still run.
    if (CConduitInstaller().RemoveConduit() == RemoveOutcome::MissingEntryPoint)
        ShowConduitError(ids::kConduitManagerTooOld);
    // Whatever the removal's outcome, Install is offered again.
    SetConduitButtons(false);
    RestartHotSyncManagerIfRunning();
}

void CInfoPage::RestartHotSyncManagerIfRunning() {
    // Asked before the message, so a person without a running HotSync Manager sees no notice of a
    // restart.
    if (!IsHotSyncManagerRunning())
        return;
    ShowConduitMessage(ids::kRestartingHotSyncManager);
    RestartHotSyncManager();
}

// Exactly one button is enabled afterwards: true gives Install off and Remove on, false the
// reverse.
void CInfoPage::SetConduitButtons(bool registered) {
    EnableItem(ids::kInstallConduit, !registered);
    EnableItem(ids::kRemoveConduit, registered);
}

// The box has only an OK button, so its answer is dropped.
void CInfoPage::ShowConduitError(unsigned text) const {
    Ask(GetHwnd(), text, ids::kErrorCaption, platform::MessageButtons::Ok);
}

void CInfoPage::ShowConduitMessage(unsigned text) const {
    Ask(GetHwnd(), text, ids::kConduitCaption, platform::MessageButtons::Ok);
}
