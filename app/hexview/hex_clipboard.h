#pragma once
// What a hex view puts on the clipboard and takes back from it: a text of hex rows and the
// "BinaryData" block (a 32-bit little-endian count followed by that many bytes).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tolvarex::app {

// Rows of upper-case hex pairs, each row ending in "\n". A range of more than rowBytes + 1
// bytes starts its first line at the column of `first`, indented three spaces a column, so the
// text lines up with the view; a shorter one starts at the left edge. `bytes` are the bytes of
// the range itself; `first` only gives the column.
[[nodiscard]] std::string FormatCopyText(std::span<const uint8_t> bytes, uint32_t first,
                                         uint32_t rowBytes);

[[nodiscard]] std::vector<uint8_t> BuildBinaryDataBlock(std::span<const uint8_t> bytes);

// The bytes a block carries: its count, cut to the bytes actually present after it.
// Empty for a block too short to hold a count.
[[nodiscard]] std::span<const uint8_t> BinaryDataPayload(std::span<const uint8_t> block);

}  // namespace tolvarex::app
