/*
 * Translates between the option words the chip holds and the record's OptionBit boxes and
 * GroupValue entries, guided by the row's bit and group descriptions. ComposeOptionWords starts
 * from the row's default words and lays the record over them. DecomposeOptionWords goes the other
 * way, and both act only for format 0x10. OptionBytes and OptionWordsFromBytes move the words to
 * and from the little-endian bytes exchanged with the writer.
 */
#include "core/option_words.h"

#include <bit>

#include "core/bytes.h"

namespace tolvarex {
namespace {

// Compose and Decompose index the record's arrays with the row's description indices, so each pair
// of sizes must agree.
static_assert(std::tuple_size_v<decltype(PartRow::Bits)> ==
              sizeof(WriterContext::OptionBit) / sizeof(WriterContext::OptionBit[0]));
static_assert(std::tuple_size_v<decltype(PartRow::Groups)> ==
              sizeof(WriterContext::GroupValue) / sizeof(WriterContext::GroupValue[0]));

// Descriptions with an empty mask ("NA") stand for nothing on the chip.
bool Present(uint32_t mask) { return mask != 0; }

// A box or group whose word the list does not have reads as erased.
uint32_t WordAt(std::span<const uint32_t> words, uint32_t index) {
  // Traced: an out-of-range index makes boxes read unchecked and group 0 read 0xFFFFF.
  return index < words.size() ? words[index] : 0xFFFFFFFFu;
}

}  // namespace

bool ComposesOptionWords(const PartRow& row) { return row.OptionFormat == kOptionFormat10; }

int32_t BoxChecked(const PartBit& bit, std::span<const uint32_t> words) {
  // Any zero mask yields 1, because nothing survives the AND.
  return (WordAt(words, bit.WordIndex) & bit.Mask) == 0 ? 1 : 0;
}

uint32_t GroupValueOf(const PartGroup& group, std::span<const uint32_t> words) {
  if (!Present(group.Mask)) return 0;
  // Mask 0x000FFFFF has no trailing zeros, so word 0x12345678 gives 0x45678.
  return (WordAt(words, group.WordIndex) & group.Mask) >> std::countr_zero(group.Mask);
}

std::vector<uint32_t> ComposeOptionWords(const PartRow& row, const WriterContext& ctx) {
  std::vector<uint32_t> words = DefaultOptionWords(row);
  if (!ComposesOptionWords(row)) return words;
  for (size_t k = 0; k < row.Bits.size(); ++k) {
    const PartBit& bit = row.Bits[k];
    // A description whose word lies past the default list is skipped rather than growing the list.
    if (!Present(bit.Mask) || bit.WordIndex >= words.size()) continue;
    uint32_t& word = words[bit.WordIndex];
    // Any OptionBit value other than 1 counts as unchecked and sets the bits.
    word = ctx.OptionBit[k] == 1 ? (word & ~bit.Mask) : (word | bit.Mask);
  }
  for (size_t g = 0; g < row.Groups.size(); ++g) {
    const PartGroup& group = row.Groups[g];
    if (!Present(group.Mask) || group.WordIndex >= words.size()) continue;
    uint32_t& word = words[group.WordIndex];
    // Masked so that a value too wide for its group cannot reach the bits beside it.
    const uint32_t shifted = ctx.GroupValue[g] << std::countr_zero(group.Mask);
    word = (word & ~group.Mask) | (shifted & group.Mask);
  }
  return words;
}

void DecomposeOptionWords(const PartRow& row, std::span<const uint32_t> words, WriterContext& ctx) {
  if (!ComposesOptionWords(row)) return;
  for (size_t k = 0; k < row.Bits.size(); ++k) {
    if (Present(row.Bits[k].Mask)) ctx.OptionBit[k] = BoxChecked(row.Bits[k], words);
  }
  for (size_t g = 0; g < row.Groups.size(); ++g) {
    if (Present(row.Groups[g].Mask)) ctx.GroupValue[g] = GroupValueOf(row.Groups[g], words);
  }
}

std::vector<uint8_t> OptionBytes(std::span<const uint32_t> words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) StoreLe32(bytes, i * 4, words[i]);
  return bytes;
}

std::vector<uint32_t> OptionWordsFromBytes(std::span<const uint8_t> bytes, uint32_t count) {
  std::vector<uint32_t> words;
  // Stops at count or at the last whole word the bytes hold, so a short buffer gives fewer words;
  // WordAt then reads the missing ones as 0xFFFFFFFF.
  for (uint32_t i = 0; i < count && (static_cast<size_t>(i) + 1) * 4 <= bytes.size(); ++i) {
    words.push_back(LoadLe32(bytes, static_cast<size_t>(i) * 4));
  }
  return words;
}

}  // namespace tolvarex
