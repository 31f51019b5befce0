#pragma once
// Every operator text as an English / Simplified-Chinese pair, picked when it is used.
#include <cstdint>
#include <string>

#include "control_ids.h"

namespace tolvarex::app {

enum class TextId {
  kLoadFile,
  kSaveBuffer,
  kSaveAvj,
  kDumpTarget,
  kInsertIspCode,
  kOffLineMode,
  kCheckId,
  kErase,
  kBlankCheck,
  kProgram,
  kVerify,
  kAuto,
  kWriteOptions,
  kReadOptions,
  kWholeChipErase,
  kClearMessage,
  kPartNo,
  kFilePath,
  kFileSize,
  kCheckSum,
  kCodeBuffer,
  kHwOption,
  kMessage,
  kSet,
  kNow,
  kNoBodyInfo,
  kBufferIsEmpty,
  kPass,
  kCancel,
  kOpenFileError,
  kFileTooLarge,
  kSaveFileError,
  kSelectInsertArea,
  kApCode,
  kIapData,
  kAddress,
  kClearBuffer,
  kOk,
  kMaker,
  kProduct,
  kOffLineModeSetting,
  kMaxCounter,
  kSerialNumber,
  kEnableSerialNumber,
  kAutoIncrementNumber,
  kString,
  kNumber,
  kStartAddress,
  kEndAddress,
  kReadInfo,
  kStoCode,
  kSize,
  kSerialAddress,
  kCurrentNumber,
  kCurrentCounter,
  kSerialCharRefused,
  kSerialTextFull,
  kRun,
  kCustomerString,
  kDefaultIspCode,
  kUserIspCode,
  kFormQuestionLine1,
  kFormQuestionLine2,
  kFormQuestionLine3,
  kFormTo,
  kFormFrom,
  kFormPartNo,
  kPartNoIsEmpty,
  kAvjRequestForm,
  kPrint,
  kPrintOnPrinter,
  kPrintToPdf,
  kPdfFileFilter,
  kCheck,
  kDownload,
  kShowUpdateMessage,
  kHaveNewVersion,
  kClickDownload,
  kAlreadyLatest,
  kServerInfoError,
  kCantConnectServer,
  // Engineer window. Captions of its templates have no twin of their own.
  kEngineer,
  kEngineerWrite,
  kEngineerRead,
  kEngineerSync,
  kWriteEngineerOr,
  kReadEngineerOr,
  kIdPass,
  // The desk's additions.
  kVerdictPass,
  kVerdictFail,
  kVerdictRunning,
  kVerdictWriterError,
  kSessionCounts,
  kResetCounts,
  kFileMenu,
  kSaveLog,
  kRecentFiles,
  kLogFileFilter,
  // After a project load that failed part-way: the part the lists show is the record's again.
  kPartKept,
  kExit,
  // Closing while an operation runs: the window goes once the operation has ended.
  kCloseWhenDone,
  // The same question once the operation has ended while it waited.
  kCloseNow,
  // Under the name on the banner.
  kBannerSubtitle,
  kClose,
  // A row the production record did not take, with the reason.
  kRecordRowLost,
  // Questions before what cannot be undone; No is their default.
  kConfirmWholeChipErase,
  kConfirmSwdpOn,
  kConfirmResetCounts,
  // Dump Target over a loaded file: "%s" is the buffer's source.
  kConfirmReplaceBuffer,
  // Off-line download over image bytes: serial address, the byte, its address.
  kConfirmSerialOverImage,
  // A "Set" field without a valid value stops the command; "%s" names the field.
  kOptionFieldInvalid,
  // "CodePage" of the settings file is no code page this system converts: the value, the
  // code page used instead.
  kUnknownCodePage,
  // The LineServer setting is not used: why (never the setting itself, which may hold a
  // password).
  kLineServerSettingRefused,
  // Rows the line server did not take: the server, why, the local record that keeps them.
  kLineRowsWait,
  // File menu: a project engineering released on the line server.
  kOpenRelease,
  kReleaseDialogTitle,
  // The release list's column heads, split at '|'.
  kReleaseColumns,
  kNoLineServer,
  // The list could not be had: why.
  kReleasesUnavailable,
  // A release that was not loaded: its name, why.
  kReleaseNotLoaded,
  // On the banner while a release is loaded: its name.
  kBannerRelease,
  // Program drew no number from the LineSeries series: why.
  kNoLineSerial,
  kCount
};

struct TextPair {
  const char* english;
  const char* chinese;
};

// Language flag 0 picks English, any other value Simplified Chinese. UTF-8.
[[nodiscard]] const char* Text(TextId id, int32_t language);

// Text of a result code; codes without an entry of their own (102 included) give "Fail".
[[nodiscard]] const char* ResultText(int32_t code, int32_t language);

// Window title from the library version (major in the top byte).
[[nodiscard]] std::string WindowTitle(uint32_t version, int32_t language);

// Control ids whose captions follow the language, in the order they are set.
struct CaptionEntry {
  int id;
  TextId text;
};
inline constexpr CaptionEntry kMainCaptions[] = {
    {ids::kLoadFile, TextId::kLoadFile},
    {ids::kSaveBuffer, TextId::kSaveBuffer},
    {ids::kSaveAvj, TextId::kSaveAvj},
    {ids::kDumpTarget, TextId::kDumpTarget},
    {ids::kInsertIsp, TextId::kInsertIspCode},
    {ids::kOffLine, TextId::kOffLineMode},
    {ids::kCheckId, TextId::kCheckId},
    {ids::kErase, TextId::kErase},
    {ids::kBlankCheck, TextId::kBlankCheck},
    {ids::kProgram, TextId::kProgram},
    {ids::kVerify, TextId::kVerify},
    {ids::kAuto, TextId::kAuto},
    {ids::kWriteOptions, TextId::kWriteOptions},
    {ids::kReadOptions, TextId::kReadOptions},
    {ids::kWholeChipErase, TextId::kWholeChipErase},
    {ids::kClear, TextId::kClearMessage},
    {ids::kBannerSubtitle, TextId::kBannerSubtitle},
    {ids::kPartNoLabel, TextId::kPartNo},
    {ids::kFilePathLabel, TextId::kFilePath},
    {ids::kFileSizeLabel, TextId::kFileSize},
    {ids::kCheckSumLabel, TextId::kCheckSum},
    {ids::kCodeGroup, TextId::kCodeBuffer},
    {ids::kOptionGroup, TextId::kHwOption},
    {ids::kMessageGroup, TextId::kMessage},
    {ids::kSetHead, TextId::kSet},
    {ids::kSetLabel + 0, TextId::kSet},
    {ids::kSetLabel + 1, TextId::kSet},
    {ids::kSetLabel + 2, TextId::kSet},
    {ids::kSetLabel + 3, TextId::kSet},
    {ids::kNowHead, TextId::kNow},
    {ids::kNowLabel + 0, TextId::kNow},
    {ids::kNowLabel + 1, TextId::kNow},
    {ids::kNowLabel + 2, TextId::kNow},
    {ids::kNowLabel + 3, TextId::kNow},
};

}  // namespace tolvarex::app
