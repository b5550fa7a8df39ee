// The program's resources by number: dialogs, controls, strings, icon and bitmaps, as the .rc file gives them.
#pragma once

namespace ids {

// Dialogs.
inline constexpr int kMainDialog = 102;
inline constexpr int kNotePage = 129;
inline constexpr int kImagePage = 130;
inline constexpr int kInfoPage = 136;

// Icon and bitmaps.
inline constexpr int kProgramIcon = 128;
inline constexpr int kInfoPicture = 138;
inline constexpr int kBanner = 141;

// Main window (dialog 102).
inline constexpr int kTabs = 1001;
inline constexpr int kSendToHotSync = 1002;
inline constexpr int kSave = 1003;
inline constexpr int kOpen = 1004;
inline constexpr int kFilePath = 1006;
inline constexpr int kTitle = 1007;
inline constexpr int kShowConfirmation = 1021;
inline constexpr int kBannerPicture = 1042;
inline constexpr int kAlwaysOnTop = 1045;
// The user menu of Send To HotSync: user i has command kFirstUserCommand + i; only the first eleven can be sent to.
inline constexpr int kFirstUserCommand = 2000;
inline constexpr int kLastUserCommand = 2010;

// Image page (dialog 130).
inline constexpr int kPreviewGroup = 1013;
inline constexpr int kOriginal = 1014;
inline constexpr int kPalmPilot = 1015;
inline constexpr int kSixteenLevels = 1021;
inline constexpr int kBrightness = 1023;
inline constexpr int kContrast = 1024;
inline constexpr int kPreviewFrame = 1028;
inline constexpr int kVerticalPan = 1032;
inline constexpr int kHorizontalPan = 1033;
inline constexpr int kReset = 1035;

// Note page (dialog 129).
inline constexpr int kNoteBox = 1030;
inline constexpr int kNoteLabel = 1031;

// Information page (dialog 136).
inline constexpr int kInstallConduit = 1038;
inline constexpr int kRemoveConduit = 1039;
inline constexpr int kWebLink = 1042;
inline constexpr int kMailLink = 1043;
inline constexpr int kPictureLink = 1047;
inline constexpr int kCompanyText = 1048;
inline constexpr int kYearText = 1049;
inline constexpr int kCreditText = 1050;

// Strings.
inline constexpr unsigned kJpgExtension = 1;
inline constexpr unsigned kJpegExtension = 2;
inline constexpr unsigned kErrorCaption = 3;
inline constexpr unsigned kWrongFileType = 4;
inline constexpr unsigned kReadingError = 5;
inline constexpr unsigned kSentConfirmation = 7;
inline constexpr unsigned kSentCaption = 8;
inline constexpr unsigned kProgramCaption = 9;
inline constexpr unsigned kImageTab = 10;
inline constexpr unsigned kNoteTab = 11;
inline constexpr unsigned kInformationTab = 12;
inline constexpr unsigned kNoConduitManager = 14;
inline constexpr unsigned kConduitManagerTooOld = 15;
inline constexpr unsigned kConduitEntryPointsMissing = 16;
inline constexpr unsigned kConduitNotInstalled = 17;
inline constexpr unsigned kConduitInstalled = 18;
inline constexpr unsigned kConduitCaption = 19;
inline constexpr unsigned kRemoveConduitQuestion = 20;
inline constexpr unsigned kRestartingHotSyncManager = 21;
inline constexpr unsigned kWebAddress = 22;
inline constexpr unsigned kMailTarget = 23;
inline constexpr unsigned kNotQueued = 24;
inline constexpr unsigned kCompanyName = 25;
inline constexpr unsigned kYearLine = 26;
inline constexpr unsigned kCreditLine = 27;
inline constexpr unsigned kPathTooLong = 29;
inline constexpr unsigned kCannotFit = 30;
inline constexpr unsigned kMailText = 28;

}  // namespace ids
