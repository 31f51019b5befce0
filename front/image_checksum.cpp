/*
 * Sums every byte and keeps the low 16 bits, wrapping modulo 65536.
 */
#include "front/image_checksum.h"

namespace tolvarex::front {

uint16_t ImageChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (const uint8_t b : bytes) sum += b;
  return static_cast<uint16_t>(sum);
}

}  // namespace tolvarex::front
