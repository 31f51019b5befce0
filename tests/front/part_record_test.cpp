// The record both front ends start from when a part is chosen.
#include "front/part_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tolvarex::front {
namespace {

// Builds a part row with a 256-byte page, group 0 defaulting to 0xFFFFF and boxes 1 and 3 checked,
// shared by the setup and default-option tests.
BodyInfo Row(uint32_t flashSize) {
  BodyInfo row{};
  row.Name = "TEST";
  row.FlashSize = flashSize;
  row.PageSize = 256;
  row.Groups[0].DefaultValue = 0xFFFFF;
  row.Bits[1].DefaultChecked = 1;
  row.Bits[3].DefaultChecked = 1;
  return row;
}

bool AllFF(const uint8_t* bytes, size_t size) {
  return std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0xFF; });
}

TEST(PartRecord, WhatAnEarlierPartOrProjectLeftIsGone) {
  WriterContext record;
  // Filling the record with 0x5A makes any field SetUpPartRecord leaves alone show that value.
  std::memset(&record, 0x5A, sizeof record);
  record.ProjectPath[0] = 'p';
  record.PartIndex = 3;
  uint16_t cell = 0;
  record.Status = &cell;

  SetUpPartRecord(record, Row(65536));
  EXPECT_STREQ(record.ProjectPath, "");
  EXPECT_STREQ(record.ImageName, "");
  EXPECT_STREQ(record.IspName, "");
  EXPECT_EQ(record.IspSource, 0xFF);
  // The customer dialog ends the text at the first 0xFF: a zero byte would be a character.
  EXPECT_TRUE(AllFF(record.CustomerString, sizeof record.CustomerString));
  EXPECT_TRUE(AllFF(record.SerialString, sizeof record.SerialString));
  EXPECT_EQ(record.SerialFlags, 0);
  EXPECT_EQ(record.SerialNumber, 0u);
  // 0xFFF0 leaves the last 16 bytes of the 65536-byte flash for the serial.
  EXPECT_EQ(record.SerialAddress, 0xFFF0u);
  EXPECT_EQ(record.MaxCounter, 0);
  EXPECT_EQ(record.AutoSteps, 0x1F);
  // Not the part record's to set.
  EXPECT_EQ(record.PartIndex, 3);
  EXPECT_EQ(record.Status, &cell);
  // Option bits stay untouched here; SetDefaultOptions is what sets them.
  EXPECT_EQ(record.OptionBit[0], 0x5A5A5A5A);
}

TEST(PartRecord, SerialAddressStaysInsideTheFlash) {
  const struct {
    uint32_t flashSize;
    uint32_t address;
  } cases[] = {{16, 0}, {15, 0}, {0, 0}, {0x400, 0x3F0}};
  for (const auto& c : cases) {
    WriterContext record{};
    SetUpPartRecord(record, Row(c.flashSize));
    EXPECT_EQ(record.SerialAddress, c.address) << "flash " << c.flashSize;
  }
}

TEST(PartRecord, DefaultOptionsAreTheRowsBoxesAndCounter) {
  WriterContext record{};
  // Prefilling with 7 shows that every entry is overwritten, with unset boxes and groups set to 0.
  std::fill(std::begin(record.OptionBit), std::end(record.OptionBit), 7);
  std::fill(std::begin(record.GroupValue), std::end(record.GroupValue), 7u);
  SetDefaultOptions(record, Row(65536));
  const uint32_t groups[4] = {0xFFFFF, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(record.GroupValue), std::end(record.GroupValue), groups));
  const int32_t expected[8] = {0, 1, 0, 1, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(record.OptionBit), std::end(record.OptionBit), expected));
}

}  // namespace
}  // namespace tolvarex::front
