#pragma once
// Mapping between the record's option boxes and group value and the chip's option words.
#include <cstdint>
#include <span>
#include <vector>

#include "core/catalogue.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex {

// Default words with the record's boxes and group 0 applied (format 0x10 only;
// other formats give the defaults unchanged). A checked box always means the bit is 0.
[[nodiscard]] std::vector<uint32_t> ComposeOptionWords(const PartRow& row,
                                                       const WriterContext& ctx);

// Writes OptionBit[0..3] and GroupValue[0] from the words when the format is 0x10;
// nothing else in the record changes. Missing words read as 0xFFFFFFFF.
void DecomposeOptionWords(const PartRow& row, std::span<const uint32_t> words, WriterContext& ctx);

// 4 bytes a word, little-endian, word 0 first.
[[nodiscard]] std::vector<uint8_t> OptionBytes(std::span<const uint32_t> words);
[[nodiscard]] std::vector<uint32_t> OptionWordsFromBytes(std::span<const uint8_t> bytes,
                                                         uint32_t count);

}  // namespace tolvarex
