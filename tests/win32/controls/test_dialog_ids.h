// The test dialog's numbers, shared by its template and the tests.
#pragma once

#define IDD_LINKS 100
#define IDC_ADDRESS 1001  // left-aligned, bordered, showing a web address
#define IDC_EMPTY 1002    // no text of its own
#define IDC_MAIL 1003     // the text a mail link shows
