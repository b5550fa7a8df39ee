// The program's resources by their C++ names; the numbers come from resources/resource_numbers.h, which the .rc
// file reads too.
#pragma once

#include "resources/resource_numbers.h"

namespace ids {

// Dialogs.
inline constexpr int kMainDialog = IDD_MAIN;
// The three page dialogs are children of the tab area: CMainDialog owns one page object for each
// and positions it through PlacePage, relative to the tab control's corner.
inline constexpr int kNotePage = IDD_NOTE_PAGE;
inline constexpr int kImagePage = IDD_IMAGE_PAGE;
inline constexpr int kInfoPage = IDD_INFO_PAGE;

// Icon and bitmaps.
inline constexpr int kProgramIcon = IDI_PROGRAM;
// For a DPI other than 96 CMainDialog holds its own drawn bitmaps of this picture and the banner
// (infoPicture_ and banner_), so a change to either has to work at other scales too.
inline constexpr int kInfoPicture = IDB_INFO_PICTURE;
inline constexpr int kBanner = IDB_BANNER;

// Main window (dialog 102).
inline constexpr int kTabs = IDC_TABS;
inline constexpr int kSendToHotSync = IDC_SEND_TO_HOT_SYNC;
inline constexpr int kSave = IDC_SAVE;
inline constexpr int kOpen = IDC_OPEN;
inline constexpr int kFilePath = IDC_FILE_PATH;
// The title is converted to the handheld's character set before a save or a send. One character
// outside that set stops the whole operation, so no file is left with a partly converted title.
inline constexpr int kTitle = IDC_TITLE;
// The stored value is "hotsync confirmation", which counts as 1 (ticked) while the registry holds
// none.
inline constexpr int kShowConfirmation = IDC_SHOW_CONFIRMATION;
inline constexpr int kBannerPicture = IDC_BANNER_PICTURE;
inline constexpr int kAlwaysOnTop = IDC_ALWAYS_ON_TOP;
// The user menu of Send To HotSync: user i has command kFirstUserCommand + i; only the first eleven can be sent to.
inline constexpr int kFirstUserCommand = IDC_FIRST_USER_COMMAND;
// Subtracting kFirstUserCommand from a menu command gives the user's index: kFirstUserCommand + 10
// is index 10, the eleventh user and the last that can be sent to.
inline constexpr int kLastUserCommand = IDC_LAST_USER_COMMAND;

// Image page (dialog 130).
inline constexpr int kPreviewGroup = IDC_PREVIEW_GROUP;
inline constexpr int kOriginal = IDC_ORIGINAL;
inline constexpr int kPalmPilot = IDC_PALM_PILOT;
inline constexpr int kSixteenLevels = IDC_SIXTEEN_LEVELS;
inline constexpr int kBrightness = IDC_BRIGHTNESS;
inline constexpr int kContrast = IDC_CONTRAST;
inline constexpr int kPreviewFrame = IDC_PREVIEW_FRAME;
inline constexpr int kVerticalPan = IDC_VERTICAL_PAN;
inline constexpr int kHorizontalPan = IDC_HORIZONTAL_PAN;
inline constexpr int kReset = IDC_RESET;

// Note page (dialog 129).
inline constexpr int kNoteBox = IDC_NOTE_BOX;
inline constexpr int kNoteLabel = IDC_NOTE_LABEL;

// Information page (dialog 136).
inline constexpr int kInstallConduit = IDC_INSTALL_CONDUIT;
inline constexpr int kRemoveConduit = IDC_REMOVE_CONDUIT;
inline constexpr int kWebLink = IDC_WEB_LINK;
inline constexpr int kMailLink = IDC_MAIL_LINK;
inline constexpr int kPictureLink = IDC_PICTURE_LINK;
inline constexpr int kCompanyText = IDC_COMPANY_TEXT;
inline constexpr int kYearText = IDC_YEAR_TEXT;
inline constexpr int kCreditText = IDC_CREDIT_TEXT;

// Strings.
inline constexpr unsigned kJpgExtension = IDS_JPG_EXTENSION;
// String numbers are unsigned, as ShowError takes them; control numbers are int, as OnCommand
// receives them. The extension test looks at the name alone, so LoadPhoto still tells the type
// from the first bytes.
inline constexpr unsigned kJpegExtension = IDS_JPEG_EXTENSION;
inline constexpr unsigned kErrorCaption = IDS_ERROR_CAPTION;
inline constexpr unsigned kWrongFileType = IDS_WRONG_FILE_TYPE;
inline constexpr unsigned kReadingError = IDS_READING_ERROR;
inline constexpr unsigned kSentConfirmation = IDS_SENT_CONFIRMATION;
inline constexpr unsigned kSentCaption = IDS_SENT_CAPTION;
inline constexpr unsigned kProgramCaption = IDS_PROGRAM_CAPTION;
inline constexpr unsigned kImageTab = IDS_IMAGE_TAB;
inline constexpr unsigned kNoteTab = IDS_NOTE_TAB;
inline constexpr unsigned kInformationTab = IDS_INFORMATION_TAB;
inline constexpr unsigned kNoConduitManager = IDS_NO_CONDUIT_MANAGER;
inline constexpr unsigned kConduitManagerTooOld = IDS_CONDUIT_MANAGER_TOO_OLD;
inline constexpr unsigned kConduitEntryPointsMissing = IDS_CONDUIT_ENTRY_POINTS_MISSING;
inline constexpr unsigned kConduitNotInstalled = IDS_CONDUIT_NOT_INSTALLED;
inline constexpr unsigned kConduitInstalled = IDS_CONDUIT_INSTALLED;
inline constexpr unsigned kConduitCaption = IDS_CONDUIT_CAPTION;
inline constexpr unsigned kRemoveConduitQuestion = IDS_REMOVE_CONDUIT_QUESTION;
inline constexpr unsigned kRestartingHotSyncManager = IDS_RESTARTING_HOT_SYNC_MANAGER;
inline constexpr unsigned kWebAddress = IDS_WEB_ADDRESS;
inline constexpr unsigned kMailTarget = IDS_MAIL_TARGET;
inline constexpr unsigned kNotQueued = IDS_NOT_QUEUED;
inline constexpr unsigned kCompanyName = IDS_COMPANY_NAME;
inline constexpr unsigned kYearLine = IDS_YEAR_LINE;
inline constexpr unsigned kCreditLine = IDS_CREDIT_LINE;
// CFilePath sets the limit, 255 characters.
inline constexpr unsigned kPathTooLong = IDS_PATH_TOO_LONG;
// LoadPhoto reports CannotFit also when the decoder succeeded but SetColourPicture returned false.
inline constexpr unsigned kCannotFit = IDS_CANNOT_FIT;
// An Unreadable result can carry an empty message: when the first bytes cannot be read, or when
// the decoding library gave no reason.
inline constexpr unsigned kPhotoReadingError = IDS_PHOTO_READING_ERROR;
inline constexpr unsigned kMailText = IDS_MAIL_TEXT;

}  // namespace ids
