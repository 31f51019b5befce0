// Off-line setting corrections, image readers beyond Intel HEX, the HEX writer, and the text
// forms of the virtual writer's fault plan and firmware.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/protocol.h"
#include "project/image_files.h"
#include "project/offline_settings.h"
#include "project/result_texts.h"
#include "sim/fault_plan_text.h"

namespace tolvarex {
namespace {

std::span<const uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// ---- Serial address: the dialog's keystroke cases, and the order of the rules ----

struct AddressCase {
  const char* name;
  uint32_t typed;
  bool complete;
  uint32_t expected;
  std::vector<SettingFix> fixes;
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class SerialAddressTest : public ::testing::TestWithParam<AddressCase> {};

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

TEST(SerialAddressRules, FlashOrPageSmallerThanTheSerialSkipsTheirRules) {
  std::vector<Correction> corrections;
  EXPECT_EQ(FitSerialAddress(0x20, 8, 8, true, corrections), 0x20u);
  EXPECT_TRUE(corrections.empty());
}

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
  expected.resize(kSerialTextBytes, 0xFF);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected);
  std::vector<SettingFix> fixes;
  for (const Correction& k : corrections) fixes.push_back(k.fix);
  EXPECT_EQ(fixes, c.fixes);
}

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

// ---- S-records ----

struct SRecordCase {
  const char* name;
  std::string text;
  ImageReadStatus status;
  std::vector<uint8_t> image;
};
void PrintTo(const SRecordCase& c, std::ostream* os) { *os << c.name; }

class SRecordTest : public ::testing::TestWithParam<SRecordCase> {};

TEST_P(SRecordTest, ReadsStrictly) {
  const SRecordCase& c = GetParam();
  const ImageRead read = ReadImageBytes(Span(c.text), ImageFormat::kSRecord, 0, 0x100);
  EXPECT_EQ(read.status, c.status) << read.detail;
  EXPECT_EQ(read.image, c.image);
  EXPECT_EQ(read.detail.empty(), c.status == ImageReadStatus::kLoaded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SRecordTest,
    ::testing::Values(
        SRecordCase{"S1WithHeaderAndEnd",
                    "S00600004844521B\r\nS1050002AABB93\r\nS9030000FC\r\n",
                    ImageReadStatus::kLoaded,
                    {0xFF, 0xFF, 0xAA, 0xBB}},
        SRecordCase{"S3InTheFlashAlias", "S3060800000011E0\n", ImageReadStatus::kLoaded, {0x11}},
        SRecordCase{
            "S2ThreeAddressBytes", "S20500000122D7\n", ImageReadStatus::kLoaded, {0xFF, 0x22}},
        SRecordCase{"LaterRecordOverwrites",
                    "S1040000AA51\nS1040000BB40\n",
                    ImageReadStatus::kLoaded,
                    {0xBB}},
        SRecordCase{
            "NothingAfterTheEnd", "S9030000FC\nS1040000AA51\n", ImageReadStatus::kLoaded, {}},
        SRecordCase{
            "CountRecordSkipped", "S5030001FB\nS1040000AA51\n", ImageReadStatus::kLoaded, {0xAA}},
        SRecordCase{"BadChecksum", "S1040000AA52\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"CountLongerThanLine", "S1090000AA50\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"OddDigits", "S1050000AA500\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"NotHex", "S1050000AG50\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"NotARecord", ":0100000000FF\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"ReservedType", "S4030000FC\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"ShorterThanItsAddress", "S20200FD\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"PastTheFlash", "S1040100AA50\n", ImageReadStatus::kTooLarge, {}},
        SRecordCase{"NearFourGiB", "S309FFFFFFF00000000009\n", ImageReadStatus::kTooLarge, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImagePlacement, LoadAddressCountsTowardsTheFlashLimit) {
  const std::string text = "S1040000AA51\n";
  EXPECT_EQ(ReadImageBytes(Span(text), ImageFormat::kSRecord, 0xFF, 0x100).status,
            ImageReadStatus::kLoaded);
  EXPECT_EQ(ReadImageBytes(Span(text), ImageFormat::kSRecord, 0x100, 0x100).status,
            ImageReadStatus::kTooLarge);
  const std::vector<uint8_t> raw(16, 1);
  EXPECT_EQ(ReadImageBytes(raw, ImageFormat::kBinary, 0xF0, 0x100).status,
            ImageReadStatus::kLoaded);
  EXPECT_EQ(ReadImageBytes(raw, ImageFormat::kBinary, 0xF1, 0x100).status,
            ImageReadStatus::kTooLarge);
  EXPECT_EQ(ReadImageBytes(raw, ImageFormat::kBinary, 0xFFFFFFFF, 0x100).status,
            ImageReadStatus::kTooLarge);
}

TEST(ImageFiles, FormatByExtensionWithoutCase) {
  EXPECT_EQ(FormatFromFileName("a/b.Hex"), ImageFormat::kIntelHex);
  EXPECT_EQ(FormatFromFileName("b.S19"), ImageFormat::kSRecord);
  EXPECT_EQ(FormatFromFileName("b.mot"), ImageFormat::kSRecord);
  EXPECT_EQ(FormatFromFileName("b.elf"), ImageFormat::kElf);
  EXPECT_EQ(FormatFromFileName("b.AVJ"), ImageFormat::kProject);
  EXPECT_EQ(FormatFromFileName("b.txt"), ImageFormat::kBinary);
  EXPECT_EQ(FormatFromFileName("dir.hex/b"), ImageFormat::kBinary);
  EXPECT_EQ(FormatFromFileName("hex"), ImageFormat::kBinary);
}

TEST(ImageFiles, FileThatIsNoElfIsRefused) {
  const std::string path = ::testing::TempDir() + "tvx_not.elf";
  ASSERT_TRUE(WriteImageFile(path, std::vector<uint8_t>{0x7F, 'E', 'L', 'F', 1, 1, 1}));
  const ImageRead read = ReadImageFile(path, ImageFormat::kElf, 0, 0x10000);
  EXPECT_EQ(read.status, ImageReadStatus::kBadFormat);
  EXPECT_TRUE(read.image.empty());
  EXPECT_EQ(ReadImageFile(path + ".none", ImageFormat::kElf, 0, 0x10000).status,
            ImageReadStatus::kOpenError);
}

// ---- Intel HEX out, and back in through the window's reader ----

class HexWriterTest : public ::testing::TestWithParam<size_t> {};

TEST_P(HexWriterTest, ReadsBackToTheSameBytes) {
  std::vector<uint8_t> bytes(GetParam());
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ (i >> 8));
  const std::string text = IntelHexText(bytes);
  EXPECT_TRUE(text.ends_with(":00000001FF\r\n"));
  const ImageRead read = ReadImageBytes(Span(text), ImageFormat::kIntelHex, 0, 0x20000);
  ASSERT_EQ(read.status, ImageReadStatus::kLoaded);
  EXPECT_EQ(read.image, bytes);
  // Only an image beyond 64 KiB needs an extended address record.
  EXPECT_EQ(text.find(":02000004") != std::string::npos, bytes.size() > 0x10000);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HexWriterTest, ::testing::Values(0, 1, 17, 0x10000, 0x10011));

TEST(ResultTexts, LogTextsOfTheWindow) {
  EXPECT_STREQ(ResultText(101), "Pass");
  EXPECT_STREQ(ResultText(102), "Fail");
  EXPECT_STREQ(ResultText(103), "HID W/R error");
  EXPECT_STREQ(ResultText(106), "Update FW user cancel");
  EXPECT_STREQ(ResultText(118), "AVJ PartNo not support !");
  EXPECT_STREQ(ResultText(123), "DUT no response");
  EXPECT_STREQ(ResultText(124), "Update FW refused: stand-in image");
  EXPECT_STREQ(ResultText(125), "Fail");
  EXPECT_STREQ(ResultText(0), "Fail");
  EXPECT_STREQ(ResultText(122, 1), "设置是空的");
}

// ---- Fault plan text ----

TEST(FaultPlanText, EveryItemSetsItsField) {
  std::string error;
  const auto plan = sim::ParseFaultPlan(
      " no-writer ; refuse-feature-write=3;refuse-command=05.01;refuse-bulk-report=05.01/7;"
      "short-feature-read=2;short-reads-after=06.1;no-status-to=2.1;wrong-token-on=07.02;"
      "connect-statuses=6, 0,3;boot-loader-never-appears;boot-loader-sum-mismatch;"
      "unplug-after-transfers=12;",
      &error);
  ASSERT_TRUE(plan.has_value()) << error;
  EXPECT_TRUE(plan->noWriter);
  EXPECT_EQ(plan->refuseFeatureWrite, 3u);
  EXPECT_EQ(plan->refuseCommand, link::cmd::ProgramFlash::kKey);
  ASSERT_TRUE(plan->refuseBulkReport.has_value());
  EXPECT_EQ(plan->refuseBulkReport->command, link::cmd::ProgramFlash::kKey);
  EXPECT_EQ(plan->refuseBulkReport->report, 7u);
  EXPECT_EQ(plan->shortFeatureRead, 2u);
  EXPECT_EQ(plan->shortReadsAfter, link::cmd::ReadFlash::kKey);
  EXPECT_EQ(plan->noStatusTo, link::cmd::ErasePages::kKey);
  EXPECT_EQ(plan->wrongTokenOn, link::cmd::EndTarget::kKey);
  EXPECT_EQ(plan->connectStatuses, (std::vector<uint16_t>{6, 0, 3}));
  EXPECT_TRUE(plan->bootLoaderNeverAppears);
  EXPECT_TRUE(plan->bootLoaderSumMismatch);
  EXPECT_EQ(plan->unplugAfterTransfers, 12u);
}

TEST(FaultPlanText, EmptyTextIsTheEmptyPlan) {
  const auto plan = sim::ParseFaultPlan("  ;  ");
  ASSERT_TRUE(plan.has_value());
  EXPECT_FALSE(plan->noWriter);
  EXPECT_FALSE(plan->refuseCommand.has_value());
  EXPECT_TRUE(plan->connectStatuses.empty());
}

class FaultPlanTextRefusal : public ::testing::TestWithParam<const char*> {};

TEST_P(FaultPlanTextRefusal, NamesTheItem) {
  std::string error;
  EXPECT_FALSE(sim::ParseFaultPlan(std::string("no-writer;") + GetParam(), &error).has_value());
  EXPECT_FALSE(error.empty());
  EXPECT_NE(std::string(GetParam()).find(error), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FaultPlanTextRefusal,
    ::testing::Values("no-wrtier", "no-writer", "no-writer=1", "refuse-command", "refuse-command=5",
                      "refuse-command=105.01", "refuse-feature-write=x", "refuse-feature-write=-1",
                      "refuse-bulk-report=05.01", "connect-statuses=", "connect-statuses=6,,0",
                      "short-reads-after=06.01.02", "unplug-after-transfers=99999999999"));

TEST(FirmwareText, PartsOverrideTheDefaults) {
  const auto full = sim::ParseFirmwareText("80030000:0105:3");
  ASSERT_TRUE(full.has_value());
  EXPECT_EQ(full->version, 0x80030000u);
  EXPECT_EQ(full->subVersion, 0x0105);
  EXPECT_EQ(full->coreSupport, 3);
  const auto versionOnly = sim::ParseFirmwareText("80030000");
  ASSERT_TRUE(versionOnly.has_value());
  EXPECT_EQ(versionOnly->subVersion, sim::FirmwareInfo{}.subVersion);
  EXPECT_FALSE(sim::ParseFirmwareText("").has_value());
  EXPECT_FALSE(sim::ParseFirmwareText("8003000G").has_value());
  EXPECT_FALSE(sim::ParseFirmwareText("80030000:").has_value());
  EXPECT_FALSE(sim::ParseFirmwareText("180030000").has_value());
}

}  // namespace
}  // namespace tolvarex
