/*
 * Turns a byte range into hex-row clipboard text and packs or unpacks the length-prefixed
 * BinaryData block; the count is written and read byte by byte, so the block has the same layout
 * on any host.
 */
#include "hex_clipboard.h"

#include <algorithm>

namespace tolvarex::app {
namespace {

// The block's count is a little-endian 32-bit number.
void StoreLe32(std::span<uint8_t> b, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t LoadLe32(std::span<const uint8_t> b, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(b[at + i]) << (8 * i);
  return value;
}

}  // namespace

std::string FormatCopyText(std::span<const uint8_t> bytes, uint32_t first, uint32_t rowBytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  if (bytes.empty()) return text;
  // A row width of zero is treated as one, so the modulo and the line breaks stay defined.
  rowBytes = std::max<uint32_t>(rowBytes, 1);
  size_t lineRoom = rowBytes;
  // Example: rowBytes 16, first 0x13 and 40 bytes give column 3, nine spaces of indent and a first
  // line of 13 bytes; the later lines hold 16.
  if (bytes.size() - 1 > rowBytes) {
    const uint32_t column = first % rowBytes;
    text.append(3 * static_cast<size_t>(column), ' ');
    lineRoom = rowBytes - column;
  }
  text.reserve(text.size() + bytes.size() * 3 + bytes.size() / rowBytes + 1);
  size_t inLine = 0;
  for (uint8_t b : bytes) {
    if (inLine > 0) text.push_back(' ');
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
    if (++inLine == lineRoom) {
      text.push_back('\n');
      inLine = 0;
      lineRoom = rowBytes;
    }
  }
  // Only a partial last row still needs its newline; a full row got one in the loop.
  if (inLine > 0) text.push_back('\n');
  return text;
}

std::vector<uint8_t> BuildBinaryDataBlock(std::span<const uint8_t> bytes) {
  std::vector<uint8_t> block(4 + bytes.size());
  StoreLe32(block, 0, static_cast<uint32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), block.begin() + 4);
  return block;
}

std::span<const uint8_t> BinaryDataPayload(std::span<const uint8_t> block) {
  if (block.size() < 4) return {};
  const uint32_t count = LoadLe32(block, 0);
  const std::span<const uint8_t> present = block.subspan(4);
  // The returned span points into block, so it is valid only while block's storage lives.
  return present.first(std::min<size_t>(count, present.size()));
}

}  // namespace tolvarex::app
