// The Information page: the maker's texts come from the string table, where the addresses are kept.
#include "ui/info_page.h"

#include "ui/resource_ids.h"

CInfoPage::CInfoPage() : CDialog(ids::kInfoPage) {}

bool CInfoPage::OnInitDialog() {
    SetItemText(ids::kCompanyText, LoadResourceString(ids::kCompanyName));
    SetItemText(ids::kYearText, LoadResourceString(ids::kYearLine));
    SetItemText(ids::kCreditText, LoadResourceString(ids::kCreditLine));
    SetItemText(ids::kWebLink, LoadResourceString(ids::kWebAddress));
    SetItemText(ids::kMailLink, LoadResourceString(ids::kMailText));
    return true;
}
