// CInfoPage: the Information tab, the maker's picture, name and addresses, and the photo-of-the-day conduit
// group that its template keeps hidden, with its Install and Uninstall buttons.
#pragma once

#include <string>

#include "platform/scoped_win.h"
#include "ui/controls/hyperlink.h"
#include "ui/dialog.h"

class CInfoPage : public CChildPage {
  public:
    CInfoPage();

    CHyperLink& GetPictureLink() { return pictureLink_; }
    CHyperLink& GetWebLink() { return webLink_; }
    CHyperLink& GetMailLink() { return mailLink_; }

    // The links' tooltips in the system's tooltip font at dpi: a top-level tooltip follows no dialog's scale.
    void SetTooltipDpi(UINT dpi);

    // Enables Install exactly when the conduit is not registered and Uninstall exactly when it is; a missing
    // Conduit Manager leaves both as they are, an unusable one says why (messages 16 and 15).
    void UpdateConduitButtons();
    // Button 1038: registers the conduit and writes its library, then restarts a running HotSync Manager.
    void OnInstall();
    // Button 1039: after a Yes to message 20, removes the registration, then restarts a running HotSync Manager.
    void OnUninstall();

  protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int code, HWND control) override;

  private:
    // Message boxes owned by the page, without an icon: caption 3 for errors, caption 19 for the rest.
    void ShowConduitError(unsigned text) const;
    void ShowConduitMessage(unsigned text) const;
    void RestartHotSyncManagerIfRunning();
    void SetConduitButtons(bool registered);

    // The tooltips' font; it goes after the links, and so after their tooltips.
    platform::ScopedFont tooltipFont_;
    // The picture and the web address open the maker's site; the mail address starts a mail to the maker.
    CHyperLink pictureLink_;
    CHyperLink webLink_;
    CHyperLink mailLink_;
};
