/*
 * These tests cover the offline record: BuildOfflineRecord lays out a part row, a settings record
 * and an image sum as bytes, and ApplyOfflineRecord reads them back into a WriterContext. ReadBack
 * copies a record into a kOfflineReadSize buffer padded with 0xFF, the way the whole store would
 * read back. The tests pin the byte layout and its 16-bit little-endian sum. They show that only
 * the counter bytes may change without failing, check which code each bad read-back gives, and
 * confirm that a failed apply leaves the context as it was.
 */
#include "exports/offline_record.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/bytes.h"

namespace tolvarex {
namespace {

// Gives distinct values to every field the record carries, so that each one can be found at its
// offset below.
WriterContext SettingsRecord() {
  WriterContext ctx{};
  ctx.PartIndex = 2;
  ctx.OptionBit[0] = 1;
  ctx.GroupValue[0] = 0x00123;
  ctx.ImageStart = 0;
  ctx.ImageLength = 0x1234;
  ctx.AutoSteps = 0x1F;
  ctx.SerialFlags = 3;
  ctx.SerialAddress = 0xFFF0;
  std::fill(std::begin(ctx.SerialString), std::end(ctx.SerialString), 0xFF);
  ctx.SerialString[0] = 'S';
  ctx.SerialString[1] = 'N';
  ctx.SerialNumber = 0x00000100;
  ctx.MaxCounter = 500;
  return ctx;
}

std::vector<uint8_t> ReadBack(const std::vector<uint8_t>& record) {
  // Assumes the record fits in kOfflineReadSize; bytes past the record stay 0xFF, as in an erased
  // store.
  std::vector<uint8_t> bytes(kOfflineReadSize, 0xFF);
  std::copy(record.begin(), record.end(), bytes.begin());
  return bytes;
}

TEST(OfflineRecord, LayoutOfTheCurrentParts) {
  const WriterContext ctx = SettingsRecord();
  const auto r = BuildOfflineRecord(PartRows()[2], ctx, 0xBEEF);
  ASSERT_EQ(r.size(), 71u);
  const std::vector<uint8_t> expected = {
      0, 0,                          // sum, checked below
      71, 0, 1, 0x2C, 0x00,          // size, marker, part code
      0, 0, 0, 0, 0, 0, 0, 0,        // ID value, zero
      0, 0, 0, 0, 0x34, 0x12, 0, 0,  // start, length
      0xEF, 0xBE, 0x1F, 3,           // image sum, steps, flags
      0xF0, 0xFF, 0, 0,              // serial address
      'S', 'N', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0,
      0,                                               // serial number
      0, 0, 0, 0, 0xF4, 0x01, 0, 0, 0, 0,              // current number, max, current,
                                                       // spares
      0x19, 0x8C, 0x00, 0x01, 0x10, 8,                 // target params, format, option bytes
      0xFE, 0xFF, 0xFF, 0xFF, 0x23, 0x01, 0xF0, 0xFF,  // options
  };
  // Compared from byte 2 on, because the sum is checked on the next line. The numbers are
  // little-endian: ImageLength 0x1234 appears as 0x34, 0x12, the image sum 0xBEEF as 0xEF, 0xBE,
  // and MaxCounter 500 (0x01F4) as 0xF4, 0x01.
  EXPECT_EQ(std::vector<uint8_t>(r.begin() + 2, r.end()),
            std::vector<uint8_t>(expected.begin() + 2, expected.end()));
  EXPECT_EQ(LoadLe16(r, 0), ByteSum16(std::span(r).subspan(2)));
}

TEST(OfflineRecord, ReadBackRestoresFieldsAndResolvesSharedCode) {
  const auto r = BuildOfflineRecord(PartRows()[2], SettingsRecord(), 0xBEEF);
  WriterContext out{};
  out.PartIndex = -1;
  out.OptionBit[5] = 9;
  ASSERT_EQ(ApplyOfflineRecord(ReadBack(r), out), TVX_RESULT_SUCCESS);
  // The record was built from row 2 but carries the part code it shares with rows 1 and 3.
  EXPECT_EQ(out.PartIndex, 1);  // rows 1..3 share the code; the first wins
  EXPECT_EQ(out.ImageLength, 0x1234u);
  EXPECT_EQ(out.StoredChecksum, 0xBEEF);
  EXPECT_EQ(out.SerialAddress, 0xFFF0u);
  EXPECT_EQ(out.SerialString[1], 'N');
  EXPECT_EQ(out.MaxCounter, 500);
  EXPECT_EQ(out.OptionBit[0], 1);
  EXPECT_EQ(out.OptionBit[1], 0);
  // OptionBit[5] lies outside what the record restores, so it keeps its 9.
  EXPECT_EQ(out.OptionBit[5], 9);
  EXPECT_EQ(out.GroupValue[0], 0x00123u);
}

TEST(OfflineRecord, CountersMayAdvanceButNoOtherByte) {
  const auto r = BuildOfflineRecord(PartRows()[0], SettingsRecord(), 0);
  auto advanced = ReadBack(r);
  // Offsets 47..50 hold the current number and 53..54 the current counter. They are changed
  // without recomputing the sum; for example, byte 47 becomes 141. The apply must still succeed,
  // so the sum does not cover them.
  for (size_t at : {47, 48, 49, 50, 53, 54}) advanced[at] = static_cast<uint8_t>(at * 3);
  WriterContext out{};
  ASSERT_EQ(ApplyOfflineRecord(advanced, out), TVX_RESULT_SUCCESS);
  EXPECT_EQ(out.CurrentNumber, LoadLe32(advanced, 47));
  EXPECT_EQ(out.CurrentCounter, LoadLe16(advanced, 53));

  // Flips one bit in each other byte from offset 2 to 70, including the spare bytes and the option
  // bytes. Every such change must fail and must leave PartIndex at 3.
  for (size_t at = 2; at < r.size(); ++at) {
    if (at == 47 || at == 48 || at == 49 || at == 50 || at == 53 || at == 54) continue;
    auto changed = ReadBack(r);
    changed[at] ^= 0x01;
    WriterContext untouched{};
    untouched.PartIndex = 3;
    const int32_t code = ApplyOfflineRecord(changed, untouched);
    EXPECT_NE(code, TVX_RESULT_SUCCESS) << "byte " << at;
    EXPECT_EQ(untouched.PartIndex, 3) << "record written on failure, byte " << at;
  }
}

TEST(OfflineRecord, RejectedReadBacks) {
  const auto good = BuildOfflineRecord(PartRows()[0], SettingsRecord(), 0);
  // Recomputes the sum over bytes 2..size-1 after an edit, with size capped at 256. A size of 2 or
  // less has nothing to sum, so 0 is stored.
  auto resum = [](std::vector<uint8_t> b) {
    const uint16_t size = LoadLe16(b, 2);
    StoreLe16(b, 0,
              size > 2 ? ByteSum16(std::span(b).subspan(2, std::min<size_t>(size, 256) - 2)) : 0);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t code;
  };
  std::vector<Case> cases;
  cases.push_back({"erased store", std::vector<uint8_t>(256, 0xFF), TVX_RESULT_INFO_EMPTY});
  auto marker = ReadBack(good);
  marker[4] = 2;
  cases.push_back({"validity marker", resum(marker), TVX_RESULT_FAIL});
  auto oversized = ReadBack(good);
  StoreLe16(oversized, 2, 300);
  // Not re-summed, since a size of 300 already reaches past the bytes that were read.
  cases.push_back({"size beyond the read", oversized, TVX_RESULT_CHECKSUM_ERROR});
  auto fewOptions = ReadBack(good);
  // Byte 62 holds the option byte count, 8 in a good record.
  fewOptions[62] = 4;
  cases.push_back({"option count too small", resum(fewOptions), TVX_RESULT_CHECKSUM_ERROR});
  auto tiny = ReadBack(good);
  StoreLe16(tiny, 2, 2);
  cases.push_back({"size 2", resum(tiny), TVX_RESULT_CHECKSUM_ERROR});
  for (const Case& c : cases) {
    WriterContext out{};
    out.PartIndex = -1;
    EXPECT_EQ(ApplyOfflineRecord(c.bytes, out), c.code) << c.what;
    EXPECT_EQ(out.PartIndex, -1) << c.what;
  }
}

TEST(OfflineRecord, UnknownPartCopiesFieldsButNotOptions) {
  auto bytes = ReadBack(BuildOfflineRecord(PartRows()[0], SettingsRecord(), 0));
  // Part code 0x0077 matches no row; the sum is then recomputed over the 69 bytes that follow it.
  StoreLe16(bytes, 5, 0x0077);
  StoreLe16(bytes, 0, ByteSum16(std::span(bytes).subspan(2, 69)));
  WriterContext none{};
  none.PartIndex = -1;
  none.GroupValue[0] = 0xABCDE;
  ASSERT_EQ(ApplyOfflineRecord(bytes, none), TVX_RESULT_SUCCESS);
  // With no selection and no match, the plain fields are copied but the option values are left
  // alone.
  EXPECT_EQ(none.PartIndex, -1);
  EXPECT_EQ(none.MaxCounter, 500);
  EXPECT_EQ(none.GroupValue[0], 0xABCDEu);

  WriterContext kept{};
  kept.PartIndex = 3;
  ASSERT_EQ(ApplyOfflineRecord(bytes, kept), TVX_RESULT_SUCCESS);
  EXPECT_EQ(kept.PartIndex, 3);  // no match keeps the selection, whose layout reads the options
  EXPECT_EQ(kept.GroupValue[0], 0x00123u);
}

}  // namespace
}  // namespace tolvarex
