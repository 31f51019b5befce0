/*
 * Draws 16 random bytes through RAND_bytes, sets the version and variant bits, and prints them as
 * a hyphenated lower-case UUID; IsRowUid checks only that shape.
 */
#include "line/row_uid.h"

#include <openssl/rand.h>

#include <cstdint>

namespace tolvarex::line {

std::string NewRowUid() {
  uint8_t bytes[16];
  // Without random bytes the answer is "", never a weaker identity.
  if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (int i = 0; i < 16; ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 groups, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

bool IsRowUid(std::string_view text) {
  if (text.size() != 36) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // These are the positions where NewRowUid puts its hyphens; upper-case hex fails.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

}  // namespace tolvarex::line
