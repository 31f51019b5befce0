/*
 * Checks the built-in part table: the fixed fields of each row, lookup of a row index by part
 * code, turning a row's default option text into numeric words, and filling a BodyInfo from a row.
 * The tests copy rows before changing them, so the shared table stays as it is.
 */
#include "core/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tolvarex {
namespace {

TEST(Catalogue, RowsInOrderWithSharedFields) {
  const char* names[] = {"TQ47R210B4E2", "TQ47R210A4E2", "TQ47R210B4D2", "TQ47R210A4C2"};
  const uint16_t codes[] = {0x002B, 0x002C, 0x002C, 0x002C};
  for (size_t i = 0; i < kPartCount; ++i) {
    const PartRow& r = PartRows()[i];
    EXPECT_STREQ(r.Name, names[i]);
    EXPECT_EQ(r.PartCode, codes[i]);
    EXPECT_EQ(r.FlashSize, 65536u);
    EXPECT_EQ(r.PageSize, 256u);
    EXPECT_EQ(r.IspResourceId, 3010u);
    EXPECT_EQ(r.TargetParams, (std::array<uint8_t, 4>{0x19, 0x8C, 0x00, 0x01}));
    EXPECT_STREQ(r.DefaultOptions, "0xFFFFFFFF,\t0xFFFFFFFF");
  }
}

// Rows 1 to 3 all carry code 0x002C, so the lookup must answer with the lowest index, 1. PartAt
// gives null both below zero and at the row count.
TEST(Catalogue, LookupByCodeTakesFirstMatch) {
  EXPECT_EQ(FindPartByCode(0x002B), 0);
  EXPECT_EQ(FindPartByCode(0x002C), 1);
  EXPECT_EQ(FindPartByCode(0x002D), std::nullopt);
  EXPECT_EQ(PartAt(-1), nullptr);
  EXPECT_EQ(PartAt(4), nullptr);
}

TEST(Catalogue, DefaultOptionParsing) {
  PartRow row = PartRows()[0];
  struct Case {
    const char* text;
    uint32_t count;
    std::vector<uint32_t> words;
  } cases[] = {
      {"0xFFFFFFFF,\t0xFFFFFFFF", 2, {0xFFFFFFFF, 0xFFFFFFFF}},
      {"  12ab,0X7f zz, 3", 3, {0x12AB, 0x7F, 0x3}},
      {"0x1", 2, {0x1, 0}},
  };
  // From the second case, hex digits are read with or without a 0x or 0X prefix, leading blanks
  // are skipped, and the trailing " zz" is ignored. From the third case, a text with fewer numbers
  // than OptionWordCount is padded with zeros.
  for (const Case& c : cases) {
    row.DefaultOptions = c.text;
    row.OptionWordCount = c.count;
    EXPECT_EQ(DefaultOptionWords(row), c.words) << c.text;
  }
}

TEST(Catalogue, BodyInfoTakesDefaultsFromOptionWords) {
  BodyInfo info{};
  FillBodyInfo(PartRows()[1], info);
  EXPECT_STREQ(info.Name, "TQ47R210A4E2");
  EXPECT_STREQ(info.Groups[0].GroupName, "IWDG_CNT");
  EXPECT_EQ(info.Groups[0].DefaultValue, 0xFFFFFu);
  EXPECT_STREQ(info.Groups[1].GroupName, "NA");
  EXPECT_EQ(info.Groups[1].DefaultValue, 0u);
  EXPECT_STREQ(info.Bits[3].BitName, "IWDGON");
  EXPECT_EQ(info.Bits[0].DefaultChecked, 0u);
  EXPECT_NE(std::strchr(info.Bits[0].Tooltip, '\n'), nullptr);

  // With words 0xFFFFFFFE and 0x4FF00123, group 0 takes the low 20 bits of word 1, 0x00123. Boxes
  // 0 to 3 read as checked and box 4 as unchecked.
  PartRow checked = PartRows()[0];
  checked.DefaultOptions = "0xFFFFFFFE,0x4FF00123";
  FillBodyInfo(checked, info);
  EXPECT_EQ(info.Groups[0].DefaultValue, 0x00123u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(info.Bits[k].DefaultChecked, 1u) << k;
  EXPECT_EQ(info.Bits[4].DefaultChecked, 0u);
}

}  // namespace
}  // namespace tolvarex
