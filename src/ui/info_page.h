// CInfoPage: the Information tab, the maker's picture, name and addresses, and the photo-of-the-day conduit
// group that its template keeps hidden.
#pragma once

#include "ui/dialog.h"

class CInfoPage : public CDialog {
  public:
    CInfoPage();

  protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
};
