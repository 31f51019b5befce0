#pragma once
// The record's fixed text buffers (UTF-8, zero-terminated) to and from QString.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tolvarex::app {

// Up to the first zero byte, or the whole buffer when a caller left it unterminated.
template <size_t N>
[[nodiscard]] QString FieldText(const char (&field)[N]) {
  return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, N)));
}

// Cuts text to N - 1 bytes without leaving half a UTF-8 sequence; always terminated.
template <size_t N>
void SetFieldText(char (&field)[N], const QString& text) {
  const QByteArray bytes = text.toUtf8();
  size_t length = std::min(static_cast<size_t>(bytes.size()), N - 1);
  while (length > 0 && length < static_cast<size_t>(bytes.size()) &&
         (static_cast<uint8_t>(bytes[static_cast<qsizetype>(length)]) & 0xC0) == 0x80) {
    --length;
  }
  std::memcpy(field, bytes.constData(), length);
  std::memset(field + length, 0, N - length);
}

}  // namespace tolvarex::app
