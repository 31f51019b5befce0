#pragma once
// Every operator text as an English / Simplified-Chinese pair, picked when it is used.
#include <cstdint>
#include <string>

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
  kRun,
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
    {1000, TextId::kLoadFile},     {1001, TextId::kSaveBuffer},    {1002, TextId::kSaveAvj},
    {1003, TextId::kDumpTarget},   {1004, TextId::kInsertIspCode}, {1005, TextId::kOffLineMode},
    {1006, TextId::kCheckId},      {1007, TextId::kErase},         {1008, TextId::kBlankCheck},
    {1009, TextId::kProgram},      {1010, TextId::kVerify},        {1011, TextId::kAuto},
    {1027, TextId::kWriteOptions}, {1028, TextId::kReadOptions},   {1029, TextId::kWholeChipErase},
    {1205, TextId::kClearMessage}, {1016, TextId::kPartNo},        {1022, TextId::kFilePath},
    {1023, TextId::kFileSize},     {1024, TextId::kCheckSum},      {1017, TextId::kCodeBuffer},
    {1018, TextId::kHwOption},     {1019, TextId::kMessage},       {1102, TextId::kSet},
    {1048, TextId::kSet},          {1049, TextId::kSet},           {1050, TextId::kSet},
    {1051, TextId::kSet},          {1103, TextId::kNow},           {1054, TextId::kNow},
    {1055, TextId::kNow},          {1056, TextId::kNow},           {1057, TextId::kNow},
};

}  // namespace tolvarex::app
