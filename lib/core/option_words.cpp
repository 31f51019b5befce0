#include "core/option_words.h"

#include "core/bytes.h"

namespace tolvarex {
namespace {

uint32_t ClearWhenChecked(uint32_t word, uint32_t bit, int32_t checked) {
  return checked == 1 ? (word & ~bit) : (word | bit);
}

}  // namespace

std::vector<uint32_t> ComposeOptionWords(const PartRow& row, const WriterContext& ctx) {
  std::vector<uint32_t> words = DefaultOptionWords(row);
  if (row.OptionFormat != kOptionFormat10 || words.size() < 2) return words;
  words[0] = ClearWhenChecked(words[0], 1u << 0, ctx.OptionBit[0]);
  words[1] = ClearWhenChecked(words[1], 1u << 28, ctx.OptionBit[1]);
  words[1] = ClearWhenChecked(words[1], 1u << 29, ctx.OptionBit[2]);
  words[1] = ClearWhenChecked(words[1], 1u << 31, ctx.OptionBit[3]);
  // Masked so that an out-of-range group value cannot flip the watchdog bits above it.
  words[1] = (words[1] & 0xFFF00000u) | (ctx.GroupValue[0] & 0x000FFFFFu);
  return words;
}

void DecomposeOptionWords(const PartRow& row, std::span<const uint32_t> words, WriterContext& ctx) {
  if (row.OptionFormat != kOptionFormat10) return;
  const uint32_t w0 = words.size() > 0 ? words[0] : 0xFFFFFFFFu;
  const uint32_t w1 = words.size() > 1 ? words[1] : 0xFFFFFFFFu;
  ctx.OptionBit[0] = (w0 & (1u << 0)) == 0 ? 1 : 0;
  ctx.OptionBit[1] = (w1 & (1u << 28)) == 0 ? 1 : 0;
  ctx.OptionBit[2] = (w1 & (1u << 29)) == 0 ? 1 : 0;
  ctx.OptionBit[3] = (w1 & (1u << 31)) == 0 ? 1 : 0;
  ctx.GroupValue[0] = w1 & 0x000FFFFFu;
}

std::vector<uint8_t> OptionBytes(std::span<const uint32_t> words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) StoreLe32(bytes, i * 4, words[i]);
  return bytes;
}

std::vector<uint32_t> OptionWordsFromBytes(std::span<const uint8_t> bytes, uint32_t count) {
  std::vector<uint32_t> words;
  for (uint32_t i = 0; i < count && (static_cast<size_t>(i) + 1) * 4 <= bytes.size(); ++i) {
    words.push_back(LoadLe32(bytes, static_cast<size_t>(i) * 4));
  }
  return words;
}

}  // namespace tolvarex
