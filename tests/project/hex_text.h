/*
 * HexRecord lays out the count, big-endian address, type and data, then appends a checksum. It
 * writes each byte as two upper-case hex digits after a colon and ends with CR LF; Bytes views a
 * string's characters as bytes for the parser.
 */
#pragma once
// Builds Intel HEX lines for tests.
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace tolvarex::test {

inline std::string HexRecord(uint8_t type, uint16_t address, std::span<const uint8_t> data) {
  std::vector<uint8_t> bytes{static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                             static_cast<uint8_t>(address), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  // The checksum makes all bytes sum to zero mod 256: for 00 00 00 01 the sum is 1, giving FF, as
  // in :00000001FF.
  bytes.push_back(static_cast<uint8_t>(0x100 - (sum & 0xFF)));
  std::string line = ":";
  char digits[3];
  for (uint8_t b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    line += digits;
  }
  return line + "\r\n";
}

inline std::string HexRecord(uint8_t type, uint16_t address, std::initializer_list<uint8_t> data) {
  return HexRecord(type, address, std::span<const uint8_t>(data.begin(), data.size()));
}

inline std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace tolvarex::test
