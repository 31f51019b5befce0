/*
 * Converts between a register's view bytes, most significant byte first, and its bits as a number.
 * Registers longer than four bytes are cut to four. It also finds the byte indexes or the register
 * bits where two views differ.
 */
#include "register_bits.h"

#include <algorithm>

namespace tolvarex::app {
namespace {

uint32_t ShownSize(size_t length) {
  return static_cast<uint32_t>(std::min<size_t>(length, kMaxBitRegisterBytes));
}

}  // namespace

int RegisterBit(uint32_t size, uint32_t byte, int bit) {
  size = std::min(size, kMaxBitRegisterBytes);
  if (byte >= size || bit < 0 || bit > 7) return -1;
  // Example: size 2, byte 0 bit 3 is register bit 11; byte 1 bit 3 is register bit 3.
  return static_cast<int>(8 * (size - 1 - byte)) + bit;
}

uint32_t BitsFromBytes(std::span<const uint8_t> viewBytes) {
  const uint32_t size = ShownSize(viewBytes.size());
  uint32_t bits = 0;
  for (uint32_t j = 0; j < size; ++j) {
    for (int k = 0; k < 8; ++k) {
      // j < size and k in 0..7, so RegisterBit never gives -1 here.
      if ((viewBytes[j] >> k) & 1u) bits |= 1u << RegisterBit(size, j, k);
    }
  }
  return bits;
}

std::vector<uint8_t> BytesFromBits(uint32_t bits, uint32_t size) {
  size = std::min(size, kMaxBitRegisterBytes);
  std::vector<uint8_t> bytes(size, 0xFF);
  for (uint32_t j = 0; j < size; ++j) {
    uint8_t byte = 0;
    for (int k = 0; k < 8; ++k) {
      if ((bits >> RegisterBit(size, j, k)) & 1u) byte = static_cast<uint8_t>(byte | (1u << k));
    }
    bytes[j] = byte;
  }
  return bytes;
}

std::vector<uint32_t> DifferingBytes(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  std::vector<uint32_t> indexes;
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) indexes.push_back(static_cast<uint32_t>(i));
  }
  return indexes;
}

uint32_t DifferingBits(std::span<const uint8_t> set, std::span<const uint8_t> now) {
  // Both views hold the low 8 * covered bits of the register.
  const uint32_t covered = std::min(ShownSize(set.size()), ShownSize(now.size()));
  // For 4 covered bytes a shift by 32 would be undefined, so the full mask is written out. 2 bytes
  // give 0xFFFF, and 0 bytes give 0, so nothing differs.
  const uint32_t mask = covered >= 4 ? 0xFFFFFFFFu : (1u << (8 * covered)) - 1u;
  return (BitsFromBytes(set) ^ BitsFromBytes(now)) & mask;
}

}  // namespace tolvarex::app
