#include "serial_text.h"

#include <algorithm>

namespace tolvarex::app {

std::array<uint8_t, kSerialTextBytes> SerialBytesFromText(const QString& text) {
  std::array<uint8_t, kSerialTextBytes> bytes;
  bytes.fill(0xFF);
  const size_t n = std::min(static_cast<size_t>(text.size()), kSerialTextBytes);
  for (size_t i = 0; i < n; ++i) {
    const char16_t c = text[static_cast<qsizetype>(i)].unicode();
    bytes[i] = (c >= 0x01 && c <= 0xFE) ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?');
  }
  return bytes;
}

QString TextFromSerialBytes(std::span<const uint8_t> bytes) {
  QString text;
  for (size_t i = 0; i < bytes.size() && i < kSerialTextBytes && bytes[i] != 0xFF && bytes[i] != 0;
       ++i) {
    text.append(QChar(static_cast<char16_t>(bytes[i])));
  }
  return text;
}

}  // namespace tolvarex::app
