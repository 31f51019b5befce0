/*
 * Reads and writes 16- and 32-bit integers at a byte offset in a span, in either byte order, and
 * sums a block of bytes into 16 bits. The functions do no bounds check of their own, so the caller
 * must keep at + 1 or at + 3 inside the span.
 */
#pragma once
// Little- and big-endian field access over byte spans, and the protocol's 16-bit byte sum.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvarex {

// Sum of all bytes modulo 65536; 0 for an empty block.
[[nodiscard]] inline uint16_t ByteSum16(std::span<const uint8_t> bytes) {
  // Unsigned wrap-around keeps the low 16 bits right for any length, so the cast gives the sum
  // modulo 65536. For example, 0xFF plus 0x02 is 0x101.
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint16_t>(sum);
}

[[nodiscard]] inline uint16_t LoadLe16(std::span<const uint8_t> b, size_t at) {
  // Bytes 0x34, 0x12 give 0x1234.
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
[[nodiscard]] inline uint32_t LoadLe32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
         (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
[[nodiscard]] inline uint16_t LoadBe16(std::span<const uint8_t> b, size_t at) {
  // Bytes 0x12, 0x34 give 0x1234.
  return static_cast<uint16_t>((b[at] << 8) | b[at + 1]);
}
[[nodiscard]] inline uint32_t LoadBe32(std::span<const uint8_t> b, size_t at) {
  return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
         (static_cast<uint32_t>(b[at + 2]) << 8) | static_cast<uint32_t>(b[at + 3]);
}
inline void StoreLe16(std::span<uint8_t> b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLe32(std::span<uint8_t> b, size_t at, uint32_t v) {
  // Byte i takes bits 8i to 8i+7, so 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void StoreBe16(std::span<uint8_t> b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
inline void StoreBe32(std::span<uint8_t> b, size_t at, uint32_t v) {
  // Highest byte first, so 0x11223344 is stored as 11 22 33 44.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}

}  // namespace tolvarex
