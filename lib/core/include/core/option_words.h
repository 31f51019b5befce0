#pragma once
// Mapping between the record's option boxes and group value and the chip's option words.
#include <cstdint>
#include <span>
#include <vector>

#include "core/catalogue.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex {

// Boxes and groups map onto the words as the row's bit and group descriptions say: a box is
// checked when every bit of its mask is 0; a group's value is its masked field shifted down.
// Descriptions with an empty mask ("NA") are skipped. Only the formats the library knows
// (0x10) map; for others the words are the defaults and the record is left alone.
[[nodiscard]] bool ComposesOptionWords(const PartRow& row);

// A word the list lacks reads as 0xFFFFFFFF.
[[nodiscard]] int32_t BoxChecked(const PartBit& bit, std::span<const uint32_t> words);
[[nodiscard]] uint32_t GroupValueOf(const PartGroup& group, std::span<const uint32_t> words);

// Default words with the record's boxes and groups applied. A checked box clears its bits, an
// unchecked one sets them; a group value is cut to its mask and touches no other bit.
[[nodiscard]] std::vector<uint32_t> ComposeOptionWords(const PartRow& row,
                                                       const WriterContext& ctx);

// Writes the record's OptionBit and GroupValue entries that the row describes; nothing else in
// the record changes. Missing words read as 0xFFFFFFFF.
void DecomposeOptionWords(const PartRow& row, std::span<const uint32_t> words, WriterContext& ctx);

// 4 bytes a word, little-endian, word 0 first.
[[nodiscard]] std::vector<uint8_t> OptionBytes(std::span<const uint32_t> words);
[[nodiscard]] std::vector<uint32_t> OptionWordsFromBytes(std::span<const uint8_t> bytes,
                                                         uint32_t count);

}  // namespace tolvarex
