#pragma once
// Control ids: each control's objectName is its id, so the code and the tests find controls by
// these names.
namespace tolvarex::app::ids {

// Main window.
inline constexpr int kLoadFile = 1000;
inline constexpr int kSaveBuffer = 1001;
inline constexpr int kSaveAvj = 1002;
inline constexpr int kDumpTarget = 1003;
inline constexpr int kInsertIsp = 1004;
inline constexpr int kOffLine = 1005;
inline constexpr int kCheckId = 1006;
inline constexpr int kErase = 1007;
inline constexpr int kBlankCheck = 1008;
inline constexpr int kProgram = 1009;
inline constexpr int kVerify = 1010;
inline constexpr int kAuto = 1011;
inline constexpr int kSeriesList = 1013;
inline constexpr int kPartList = 1014;
inline constexpr int kBanner = 1015;
inline constexpr int kPartNoLabel = 1016;
inline constexpr int kCodeGroup = 1017;
inline constexpr int kOptionGroup = 1018;
inline constexpr int kMessageGroup = 1019;
inline constexpr int kCodeView = 1020;
inline constexpr int kCheckSumText = 1021;
inline constexpr int kFilePathLabel = 1022;
inline constexpr int kFileSizeLabel = 1023;
inline constexpr int kCheckSumLabel = 1024;
inline constexpr int kFileSizeText = 1025;
inline constexpr int kFilePathText = 1026;
inline constexpr int kWriteOptions = 1027;
inline constexpr int kReadOptions = 1028;
inline constexpr int kWholeChipErase = 1029;
inline constexpr int kSetHead = 1102;
inline constexpr int kNowHead = 1103;
inline constexpr int kMessagePane = 1104;
inline constexpr int kClear = 1205;
inline constexpr int kProgress = 1219;
inline constexpr int kEngineer = 1222;

// Option panel: one id per option group (0 to 3) or option bit (0 to 7) from each base.
inline constexpr int kGroupCombo = 1030;
inline constexpr int kGroupNowText = 1036;
inline constexpr int kGroupBox = 1042;
inline constexpr int kSetLabel = 1048;
inline constexpr int kNowLabel = 1054;
inline constexpr int kBitSet = 1060;
inline constexpr int kBitNow = 1074;
inline constexpr int kBitLabel = 1088;
// Group 0 is a number typed in hexadecimal rather than a list.
inline constexpr int kGroup0Set = 1124;
inline constexpr int kGroup0Now = 1793;

// Menu commands.
inline constexpr int kAboutCommand = 16;
inline constexpr int kEnglishCommand = 32;
inline constexpr int kChineseCommand = 48;

// Auto dialog: one check box per step from kAutoStepBox, in the order the steps are listed.
inline constexpr int kAutoStepBox = 1206;
inline constexpr int kAutoRun = 1212;

// Select Insert Area dialog.
inline constexpr int kAreaCode = 1121;
inline constexpr int kAreaData = 1122;
inline constexpr int kAreaAddressLabel = 1123;
inline constexpr int kAreaAddress = 1124;
inline constexpr int kAreaClear = 1220;

// Off-line settings dialog.
inline constexpr int kMaxCounterGroup = 1108;
inline constexpr int kMaxCounter = 1109;
inline constexpr int kSerialGroup = 1110;
inline constexpr int kSerialEnable = 1111;
inline constexpr int kSerialAutoIncrement = 1112;
inline constexpr int kSerialString = 1113;
inline constexpr int kSerialNumber = 1114;
inline constexpr int kSerialStart = 1115;
inline constexpr int kSerialEnd = 1116;
inline constexpr int kSerialStringLabel = 1117;
inline constexpr int kSerialNumberLabel = 1118;
inline constexpr int kSerialStartLabel = 1119;
inline constexpr int kSerialEndLabel = 1120;
inline constexpr int kReadInfo = 1132;
// Read Info's Close: the dialog's cancel button, as dialogs number it.
inline constexpr int kReadInfoClose = 2;

// The desk's additions to the main window: the last operation's verdict, the session's
// counts, the log's copy on disk and the files loaded lately.
inline constexpr int kResultIndicator = 1401;
inline constexpr int kSessionCounts = 1402;
inline constexpr int kResetCounts = 1403;
inline constexpr int kSaveLogCommand = 1404;
inline constexpr int kRecentFilesMenu = 1405;
inline constexpr int kFileMenu = 1406;
inline constexpr int kExitCommand = 1407;
// File menu: a released project from the line server, and its list.
inline constexpr int kOpenReleaseCommand = 1408;
inline constexpr int kReleaseList = 1409;
// Recent file n (0 the latest) is kRecentFileCommand + n.
inline constexpr int kRecentFileCommand = 1410;
inline constexpr int kRecentFileCount = 8;
// The line under the name on the banner, in the window's language.
inline constexpr int kBannerSubtitle = 1420;
// In the subtitle's place while a released project is loaded: its name.
inline constexpr int kBannerRelease = 1421;

}  // namespace tolvarex::app::ids
