#pragma once
// The record's text fields are fixed UTF-8 buffers that always end in a zero byte.
#include <cstring>
#include <span>
#include <string_view>

namespace tolvarex {

// Text of a field up to its first zero byte; a field without one ends at its size.
[[nodiscard]] inline std::string_view RecordText(std::span<const char> field) {
  const void* zero = std::memchr(field.data(), 0, field.size());
  const size_t length = zero != nullptr
                            ? static_cast<size_t>(static_cast<const char*>(zero) - field.data())
                            : field.size();
  return {field.data(), length};
}

// Stores text zero-terminated; a text that does not fit is cut before the UTF-8 character
// that would not fit whole.
inline void SetRecordText(std::span<char> field, std::string_view text) {
  if (field.empty()) return;
  size_t length = text.size();
  if (length >= field.size()) {
    length = field.size() - 1;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(field.data(), text.data(), length);
  field[length] = '\0';
}

}  // namespace tolvarex
