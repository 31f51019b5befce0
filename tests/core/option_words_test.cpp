/*
 * Checks the conversion between a writer record and a part's option words. Each box flag and group
 * value lands where the row's descriptions put it, and decoding reads back only the fields the
 * part describes. Words become bytes little-endian, word zero first.
 */
#include "core/option_words.h"

#include <gtest/gtest.h>

namespace tolvarex {
namespace {

// Sets only boxes 0 to 3 and group 0; every other field stays zero.
WriterContext Record(std::array<int32_t, 4> boxes, uint32_t group0) {
  WriterContext ctx{};
  for (int k = 0; k < 4; ++k) ctx.OptionBit[k] = boxes[k];
  ctx.GroupValue[0] = group0;
  return ctx;
}

// Checking box 0 clears bit 0 of word 0: 0xFFFFFFFF becomes 0xFFFFFFFE. Group 0 fills the low 20
// bits of word 1. Box 2 alone clears bit 29 of word 1, which gives 0xDFF00000. Group values
// 0xFFFFFFFF and 0xFFF00001 keep only their low 20 bits.
TEST(OptionWords, ComposeTable) {
  struct Case {
    std::array<int32_t, 4> boxes;
    uint32_t group0;
    uint32_t w0, w1;
  } cases[] = {
      {{0, 0, 0, 0}, 0xFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {{1, 1, 1, 1}, 0x00123, 0xFFFFFFFE, 0x4FF00123},
      {{1, 0, 0, 0}, 0xFFFFF, 0xFFFFFFFE, 0xFFFFFFFF},
      {{0, 0, 1, 0}, 0x00000, 0xFFFFFFFF, 0xDFF00000},
      // A group value wider than 20 bits must not reach the watchdog bits.
      {{0, 0, 0, 0}, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {{1, 1, 1, 1}, 0xFFF00001, 0xFFFFFFFE, 0x4FF00001},
  };
  for (const Case& c : cases) {
    const auto words = ComposeOptionWords(PartRows()[0], Record(c.boxes, c.group0));
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], c.w0);
    EXPECT_EQ(words[1], c.w1);
  }
}

TEST(OptionWords, DecomposeTouchesOnlyItsFields) {
  WriterContext ctx{};
  // The values 7 and 0xAA are markers: any field the decode does not own must still hold them
  // afterwards.
  for (int k = 0; k < 8; ++k) ctx.OptionBit[k] = 7;
  for (int g = 0; g < 4; ++g) ctx.GroupValue[g] = 0xAA;
  const uint32_t words[] = {0xFFFFFFFE, 0x4FF00123};
  DecomposeOptionWords(PartRows()[0], words, ctx);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(ctx.OptionBit[k], 1) << k;
  for (int k = 4; k < 8; ++k) EXPECT_EQ(ctx.OptionBit[k], 7) << k;
  EXPECT_EQ(ctx.GroupValue[0], 0x00123u);
  for (int g = 1; g < 4; ++g) EXPECT_EQ(ctx.GroupValue[g], 0xAAu);

  // The decode leaves a record with another OptionFormat untouched, so box 0 still holds the 1
  // written by the previous decode.
  PartRow other = PartRows()[0];
  other.OptionFormat = 0x11;
  const uint32_t ones[] = {0xFFFFFFFF, 0xFFFFFFFF};
  DecomposeOptionWords(other, ones, ctx);
  EXPECT_EQ(ctx.OptionBit[0], 1);  // other formats leave the record alone
}

// A part with another layout is a change of its descriptions only: a group in the middle of a
// word is shifted into place and cut to its mask, boxes land on their own word.
TEST(OptionWords, LayoutComesFromTheDescriptions) {
  PartRow row = PartRows()[0];
  row.DefaultOptions = "0xFFFFFFFF,0xFFFFFFFF";
  row.Groups[0] = {"MID", 0, 0x0000FF00, "NA"};
  row.Groups[2] = {"HIGH", 1, 0xF0000000, "NA"};
  for (auto& bit : row.Bits) bit = {"NA", 0, 0, 0, "NA"};
  row.Bits[1] = {"B", 1, 0x00000004, 0, "NA"};
  row.Bits[5] = {"C", 0, 0x00000001, 0, "NA"};

  WriterContext ctx{};
  ctx.GroupValue[0] = 0x1A5;  // wider than its 8-bit field
  ctx.GroupValue[2] = 0x3;
  ctx.OptionBit[1] = 1;
  ctx.OptionBit[5] = 0;
  ctx.OptionBit[0] = 1;  // no such box on this part
  // Group 0 is 0x1A5 shifted by 8 and cut to 0xFF00, which gives 0xA500, so word 0 reads
  // 0xFFFFA5FF. Group 2 puts 3 in the top nibble of word 1, and checked box 1 clears bit 2 of word
  // 1, which gives 0x3FFFFFFB. Box 0 has a zero mask, so it changes nothing.
  const auto words = ComposeOptionWords(row, ctx);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0], 0xFFFFA5FFu);
  EXPECT_EQ(words[1], 0x3FFFFFFBu);

  WriterContext back{};
  back.OptionBit[0] = 7;
  DecomposeOptionWords(row, words, back);
  EXPECT_EQ(back.GroupValue[0], 0xA5u);
  EXPECT_EQ(back.GroupValue[2], 0x3u);
  EXPECT_EQ(back.OptionBit[1], 1);
  EXPECT_EQ(back.OptionBit[5], 0);
  EXPECT_EQ(back.OptionBit[0], 7) << "a box the part lacks is left alone";

  // The defaults are read the same way. Bits 8 to 15 of word 0 give 0x12, and the top nibble of
  // word 1 gives 5. A cleared bit 2 in word 1 checks box 1, and a cleared bit 0 in word 0 checks
  // box 5.
  BodyInfo info{};
  row.DefaultOptions = "0xFFFF12FE,0x5FFFFFFB";
  FillBodyInfo(row, info);
  EXPECT_EQ(info.Groups[0].DefaultValue, 0x12u);
  EXPECT_EQ(info.Groups[2].DefaultValue, 0x5u);
  EXPECT_EQ(info.Bits[1].DefaultChecked, 1u);
  EXPECT_EQ(info.Bits[5].DefaultChecked, 1u);
  EXPECT_EQ(info.Bits[0].DefaultChecked, 0u);
}

TEST(OptionWords, BytesAreLittleEndianWordZeroFirst) {
  const uint32_t words[] = {0xFFFFFFFE, 0x4FF00123};
  const auto bytes = OptionBytes(words);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0x23, 0x01, 0xF0, 0x4F}));
  EXPECT_EQ(OptionWordsFromBytes(bytes, 2), (std::vector<uint32_t>{0xFFFFFFFE, 0x4FF00123}));
  // Five bytes hold only one whole word, so the incomplete second word is dropped.
  EXPECT_EQ(OptionWordsFromBytes(std::span(bytes).first(5), 2).size(), 1u);
}

}  // namespace
}  // namespace tolvarex
