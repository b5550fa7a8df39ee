// The numbers of the desktop program's resources: dialogs, controls, strings, icon and bitmaps, and the conduit
// library the programs carry. Plain definitions, so that the resource compiler reads them as the C++ does
// (ui/resource_ids.h gives them their C++ names).
#pragma once

// Dialogs.
#define IDD_MAIN 102
#define IDD_NOTE_PAGE 129
#define IDD_IMAGE_PAGE 130
#define IDD_INFO_PAGE 136

// Icon and bitmaps.
#define IDI_PROGRAM 128
#define IDB_INFO_PICTURE 138
#define IDB_BANNER 141

// Main window (dialog 102).
#define IDC_TABS 1001
#define IDC_SEND_TO_HOT_SYNC 1002
#define IDC_SAVE 1003
#define IDC_OPEN 1004
#define IDC_FILE_PATH 1006
#define IDC_TITLE 1007
#define IDC_SHOW_CONFIRMATION 1021
#define IDC_BANNER_PICTURE 1042
#define IDC_ALWAYS_ON_TOP 1045
// The user menu of Send To HotSync: user i has command kFirstUserCommand + i; only the first eleven can be sent to.
#define IDC_FIRST_USER_COMMAND 2000
#define IDC_LAST_USER_COMMAND 2010

// Image page (dialog 130).
#define IDC_PREVIEW_GROUP 1013
#define IDC_ORIGINAL 1014
#define IDC_PALM_PILOT 1015
#define IDC_SIXTEEN_LEVELS 1021
#define IDC_BRIGHTNESS 1023
#define IDC_CONTRAST 1024
#define IDC_PREVIEW_FRAME 1028
#define IDC_VERTICAL_PAN 1032
#define IDC_HORIZONTAL_PAN 1033
#define IDC_RESET 1035

// Note page (dialog 129).
#define IDC_NOTE_BOX 1030
#define IDC_NOTE_LABEL 1031

// Information page (dialog 136).
#define IDC_INSTALL_CONDUIT 1038
#define IDC_REMOVE_CONDUIT 1039
#define IDC_WEB_LINK 1042
#define IDC_MAIL_LINK 1043
#define IDC_PICTURE_LINK 1047
#define IDC_COMPANY_TEXT 1048
#define IDC_YEAR_TEXT 1049
#define IDC_CREDIT_TEXT 1050

// Strings.
#define IDS_JPG_EXTENSION 1
#define IDS_JPEG_EXTENSION 2
#define IDS_ERROR_CAPTION 3
#define IDS_WRONG_FILE_TYPE 4
#define IDS_READING_ERROR 5
#define IDS_SENT_CONFIRMATION 7
#define IDS_SENT_CAPTION 8
#define IDS_PROGRAM_CAPTION 9
#define IDS_IMAGE_TAB 10
#define IDS_NOTE_TAB 11
#define IDS_INFORMATION_TAB 12
#define IDS_NO_CONDUIT_MANAGER 14
#define IDS_CONDUIT_MANAGER_TOO_OLD 15
#define IDS_CONDUIT_ENTRY_POINTS_MISSING 16
#define IDS_CONDUIT_NOT_INSTALLED 17
#define IDS_CONDUIT_INSTALLED 18
#define IDS_CONDUIT_CAPTION 19
#define IDS_REMOVE_CONDUIT_QUESTION 20
#define IDS_RESTARTING_HOT_SYNC_MANAGER 21
#define IDS_WEB_ADDRESS 22
#define IDS_MAIL_TARGET 23
#define IDS_NOT_QUEUED 24
#define IDS_COMPANY_NAME 25
#define IDS_YEAR_LINE 26
#define IDS_CREDIT_LINE 27
#define IDS_PATH_TOO_LONG 29
#define IDS_CANNOT_FIT 30
#define IDS_PHOTO_READING_ERROR 31
#define IDS_MAIL_TEXT 28

// The conduit library inside TavirelDesktop.exe and tavirel-convert.exe, as a resource of type "DLL".
#define IDR_CONDUIT_LIBRARY 139
