/*
 * Converts between a QString and the record's fixed serial bytes in a code page. It passes the
 * text as UTF-8 to front::FitSerialText, or back through front::SerialTextToUtf8.
 */
#include "serial_text.h"

#include <vector>

namespace tolvarex::app {

std::optional<front::SettingFix> SerialTextRefusal(const QString& text,
                                                   const std::string& codePage) {
  std::vector<front::Correction> corrections;
  (void)front::FitSerialText(text.toStdString(), codePage, corrections);
  if (corrections.empty()) return {};
  // With several corrections, only the first reason is reported.
  return corrections.front().fix;
}

std::array<uint8_t, front::kSerialTextBytes> SerialBytesFromText(const QString& text,
                                                                 const std::string& codePage) {
  std::vector<front::Correction> corrections;
  return front::FitSerialText(text.toStdString(), codePage, corrections);
}

QString TextFromSerialBytes(std::span<const uint8_t> bytes, const std::string& codePage) {
  return QString::fromStdString(front::SerialTextToUtf8(bytes, codePage));
}

}  // namespace tolvarex::app
