/*
 * Locates the settings file and moves the window's remembered state between it and the part
 * record. Numbers are read back through ParseWhole and ReadNumber, which refuse any value that is
 * not wholly digits of the expected base or that lies above its limit, so a damaged key leaves the
 * record as it was. SavePartSettings writes the part's name together with its off-line values, and
 * RestoreOfflineSettings applies them only when that name matches the part in use. The writer
 * vendor and the code page are read on their own.
 */
#include "settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "front/offline_settings.h"
#include "ini_file.h"
#include "log_format.h"

namespace tolvarex::app {

namespace {

constexpr const char* kPartKey = "Part";
constexpr const char* kMaxCounterKey = "MaxCounter";
constexpr const char* kSerialFlagsKey = "SerialFlags";
constexpr const char* kSerialStringKey = "SerialString";
constexpr const char* kSerialNumberKey = "SerialNumber";
constexpr const char* kSerialAddressKey = "SerialAddress";
constexpr const char* kCodePageKey = "CodePage";
constexpr const char* kDefaultCodePage = "936";

// The whole value as a number of that base, nothing else in it.
std::optional<uint64_t> ParseWhole(const std::string& text, int base) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars accepts no sign, space or 0x prefix and reports overflow as an error; for "12x" it
  // stops at 'x', so at differs from end and the value is refused.
  const auto [at, error] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

std::optional<uint64_t> ReadNumber(const IniFile& settings, const char* key, int base,
                                   uint64_t max) {
  const auto value = ParseWhole(settings.GetString(kSettingSection, key, ""), base);
  // A number above max counts as unreadable: SerialFlags "4" parses but is refused against its
  // limit of 3.
  return value && *value <= max ? value : std::nullopt;
}

}  // namespace

std::filesystem::path SettingsFilePath(SettingsAccess access) {
  constexpr const char* kLocal = ".//Setting.ini";
  if (QFileInfo(QString::fromLatin1(kLocal)).isFile()) return kLocal;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  // Without a home folder the working directory is all there is.
  if (folder.isEmpty()) return kLocal;
  if (access == SettingsAccess::kWrite && !QDir().mkpath(folder)) return kLocal;
  // encodeName gives the path in the file system's own 8-bit encoding, so a folder name outside
  // ASCII survives the conversion to std::string.
  return QFile::encodeName(QDir(folder).filePath(QStringLiteral("Setting.ini"))).toStdString();
}

bool ApplyWriterVendorSetting(const std::filesystem::path& settings) {
  if (qEnvironmentVariableIsSet("TOLVAREX_WRITER_VID")) return false;
  const std::string vendor = IniFile(settings).GetString(kSettingSection, "WriterVendorId", "");
  if (vendor.empty()) return false;
  return qputenv("TOLVAREX_WRITER_VID", QByteArray::fromStdString(vendor));
}

void SavePartSettings(IniFile& settings, const WriterContext& record, const BodyInfo& row) {
  std::string text;
  // Two uppercase hex digits per byte: bytes 0x0A and 0xFF give "0AFF", which
  // RestoreOfflineSettings reads back in pairs.
  for (const uint8_t byte : record.SerialString) text += FormatText("%02X", byte);
  settings.WriteString(kSettingSection, kPartKey, row.Name != nullptr ? row.Name : "");
  settings.WriteString(kSettingSection, kMaxCounterKey,
                       FormatText("%u", static_cast<unsigned>(record.MaxCounter)));
  settings.WriteString(kSettingSection, kSerialFlagsKey,
                       FormatText("%u", static_cast<unsigned>(record.SerialFlags)));
  settings.WriteString(kSettingSection, kSerialStringKey, text);
  settings.WriteString(kSettingSection, kSerialNumberKey, FormatText("%08X", record.SerialNumber));
  settings.WriteString(kSettingSection, kSerialAddressKey,
                       FormatText("%08X", record.SerialAddress));
}

std::string SavedPartName(const IniFile& settings) {
  return settings.GetString(kSettingSection, kPartKey, "");
}

void RestoreOfflineSettings(const IniFile& settings, const BodyInfo& row, WriterContext& record) {
  // Values saved for another part, or with no part name, are never applied to this one.
  if (row.Name == nullptr || SavedPartName(settings) != row.Name) return;
  std::vector<front::Correction> fixes;
  if (const auto v = ReadNumber(settings, kMaxCounterKey, 10, UINT32_MAX)) {
    record.MaxCounter = front::FitMaxCounter(*v, fixes);
  }
  if (const auto v = ReadNumber(settings, kSerialFlagsKey, 10, 0x03)) {
    record.SerialFlags = static_cast<uint8_t>(*v);
  }
  if (const auto v = ReadNumber(settings, kSerialNumberKey, 16, UINT32_MAX)) {
    record.SerialNumber = static_cast<uint32_t>(*v);
  }
  if (const auto v = ReadNumber(settings, kSerialAddressKey, 16, UINT32_MAX)) {
    record.SerialAddress = front::FitSerialAddress(static_cast<uint32_t>(*v), row.FlashSize,
                                                   row.PageSize, true, fixes);
  }
  const std::string text = settings.GetString(kSettingSection, kSerialStringKey, "");
  // Text of any other length is ignored whole; otherwise every pair must parse before a single
  // byte of the record changes.
  if (text.size() == 2 * sizeof record.SerialString) {
    uint8_t bytes[sizeof record.SerialString];
    bool whole = true;
    // The loop stops at the first pair that is not two hex digits, and whole then stays false.
    for (size_t i = 0; i < sizeof bytes && whole; ++i) {
      const auto byte = ParseWhole(text.substr(2 * i, 2), 16);
      whole = byte.has_value();
      if (whole) bytes[i] = static_cast<uint8_t>(*byte);
    }
    if (whole) std::memcpy(record.SerialString, bytes, sizeof bytes);
  }
}

CodePageSetting ReadCodePageSetting(const IniFile& settings) {
  const std::string given = settings.GetString(kSettingSection, kCodePageKey, kDefaultCodePage);
  // A value the system converts is used and nothing is refused; otherwise the default's name is
  // used and the given text is handed back as refused.
  if (auto name = front::CodePageName(given)) return {*name, {}};
  return {front::CodePageName(kDefaultCodePage).value_or("CP936"), given};
}

}  // namespace tolvarex::app
