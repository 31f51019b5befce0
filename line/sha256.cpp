/*
 * Names contents by handing bytes to the record's SHA-256 digest, and checks whether a text has
 * that 64-digit lower-case hex form.
 */
#include "line/sha256.h"

#include <string_view>

#include "record/image_digest.h"

namespace tolvarex::line {

std::string Sha256Hex(std::span<const uint8_t> bytes) { return record::ImageSha256(bytes); }

bool IsSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    // Upper-case digits fail, so a text passes only when it matches what Sha256Hex produces.
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace tolvarex::line
