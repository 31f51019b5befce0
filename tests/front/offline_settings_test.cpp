// The corrections the off-line settings take: the serial address's rules and their order, the
// production limit, the serial text's bytes.
#include "front/offline_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvarex::front {
namespace {

// ---- Serial address: the dialog's keystroke cases, and the order of the rules ----

struct AddressCase {
  // typed is the address as entered; complete is false while the user is still typing; fixes lists
  // the rules that fired, in the order they fired.
  const char* name;
  uint32_t typed;
  bool complete;
  uint32_t expected;
  std::vector<SettingFix> fixes;
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class SerialAddressTest : public ::testing::TestWithParam<AddressCase> {};

// Uses a 64 KiB flash and 256-byte pages; each correction must start where the previous one ended
// and the last one must end at the returned address, so the corrections chain from typed to
// result.
TEST_P(SerialAddressTest, FitsFlashPageAndAlignment) {
  const AddressCase& c = GetParam();
  std::vector<Correction> corrections;
  EXPECT_EQ(FitSerialAddress(c.typed, 65536, 256, c.complete, corrections), c.expected);
  std::vector<SettingFix> fixes;
  uint64_t from = c.typed;
  for (const Correction& k : corrections) {
    fixes.push_back(k.fix);
    EXPECT_EQ(k.from, from) << "each correction starts where the previous one ended";
    from = k.to;
  }
  EXPECT_EQ(fixes, c.fixes);
  if (!corrections.empty()) {
    EXPECT_EQ(corrections.back().to, c.expected);
  }
}

// Anything past 0xFFF0, the last address leaving 16 bytes in the flash, comes back to 0xFFF0;
// 0x01F8 plus 16 crosses the page end at 0x200, so it moves back to 0x01F0, which ends exactly at
// 0x200 and stays; alignment is enforced only once typing is complete, but page crossing is
// enforced while typing too.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialAddressTest,
    ::testing::Values(
        AddressCase{"PastTheFlash", 0x0000FFFF, true, 0xFFF0, {SettingFix::kAddressBeyondFlash}},
        AddressCase{"FarPastTheFlash", 0xFFFFFFFF, true, 0xFFF0, {SettingFix::kAddressBeyondFlash}},
        AddressCase{
            "SevenDigitsCrossPage", 0x0FFF, false, 0x0FF0, {SettingFix::kAddressCrossesPage}},
        AddressCase{"CrossesPageEnd", 0x01F8, true, 0x01F0, {SettingFix::kAddressCrossesPage}},
        AddressCase{"LastSlotOfPage", 0x01F0, true, 0x01F0, {}},
        AddressCase{"Unaligned", 0x0102, true, 0x0100, {SettingFix::kAddressUnaligned}},
        AddressCase{"UnalignedWhileTyping", 0x0102, false, 0x0102, {}},
        AddressCase{"ZeroStays", 0, true, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An 8-byte flash and an 8-byte page cannot hold the serial, so both rules are skipped and 0x20
// comes back unchanged with no correction.
TEST(SerialAddressRules, FlashOrPageSmallerThanTheSerialSkipsTheirRules) {
  std::vector<Correction> corrections;
  EXPECT_EQ(FitSerialAddress(0x20, 8, 8, true, corrections), 0x20u);
  EXPECT_TRUE(corrections.empty());
}

// 65535 and 0 pass untouched; 70000 is clamped to 65535 with exactly one correction that records
// 70000 as its starting value.
TEST(MaxCounterRule, ClampsAboveTheLimitOnly) {
  std::vector<Correction> corrections;
  EXPECT_EQ(FitMaxCounter(65535, corrections), 65535);
  EXPECT_EQ(FitMaxCounter(0, corrections), 0);
  EXPECT_TRUE(corrections.empty());
  EXPECT_EQ(FitMaxCounter(70000, corrections), 65535);
  ASSERT_EQ(corrections.size(), 1u);
  EXPECT_EQ(corrections[0].fix, SettingFix::kMaxCounterClamped);
  EXPECT_EQ(corrections[0].from, 70000u);
}

struct TextCase {
  const char* name;
  std::string utf8;
  std::vector<uint8_t> bytes;  // the rest of the 12 are 0xFF
  std::vector<SettingFix> fixes;
};
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class SerialTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SerialTextTest, OneBytePerCharacter) {
  const TextCase& c = GetParam();
  std::vector<Correction> corrections;
  const auto bytes = FitSerialText(c.utf8, corrections);
  std::vector<uint8_t> expected = c.bytes;
  // The result always has kSerialTextBytes bytes, padded with 0xFF after the text.
  expected.resize(kSerialTextBytes, 0xFF);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
  std::vector<SettingFix> fixes;
  for (const Correction& k : corrections) fixes.push_back(k.fix);
  EXPECT_EQ(fixes, c.fixes);
}

// A character becomes one byte when its code point fits in one byte, so U+00E9 becomes 0xE9; wider
// characters, malformed bytes and each byte of a cut sequence become '?', as does U+00FF, since
// 0xFF is the pad that ends the text; thirteen characters are cut to twelve with one kTextCut.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialTextTest,
    ::testing::Values(
        TextCase{"Short", "SN", {0x53, 0x4E}, {}}, TextCase{"Empty", "", {}, {}},
        TextCase{"LatinOne", "\xC3\xA9", {0xE9}, {}},
        TextCase{"Wide", "A\xE4\xB8\xAD", {0x41, '?'}, {SettingFix::kTextCharReplaced}},
        TextCase{
            "YWithDiaeresisWouldEndTheText", "\xC3\xBF", {'?'}, {SettingFix::kTextCharReplaced}},
        TextCase{"Malformed",
                 "\xFF"
                 "A",
                 {'?', 0x41},
                 {SettingFix::kTextCharReplaced}},
        TextCase{"Truncated",
                 "\xE4\xB8",
                 {'?', '?'},
                 {SettingFix::kTextCharReplaced, SettingFix::kTextCharReplaced}},
        TextCase{"ThirteenCut",
                 "ABCDEFGHIJKLM",
                 {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'},
                 {SettingFix::kTextCut}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvarex::front
