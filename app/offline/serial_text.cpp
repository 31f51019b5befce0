#include "serial_text.h"

#include <vector>

namespace tolvarex::app {

std::optional<SettingFix> SerialTextRefusal(const QString& text, const std::string& codePage) {
  std::vector<Correction> corrections;
  (void)FitSerialText(text.toStdString(), codePage, corrections);
  if (corrections.empty()) return {};
  return corrections.front().fix;
}

std::array<uint8_t, kSerialTextBytes> SerialBytesFromText(const QString& text,
                                                          const std::string& codePage) {
  std::vector<Correction> corrections;
  return FitSerialText(text.toStdString(), codePage, corrections);
}

QString TextFromSerialBytes(std::span<const uint8_t> bytes, const std::string& codePage) {
  return QString::fromStdString(SerialTextToUtf8(bytes, codePage));
}

}  // namespace tolvarex::app
