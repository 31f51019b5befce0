// Image readers beyond Intel HEX, placement against the flash, formats by name, and the HEX
// writer read back through the window's reader.
#include "front/image_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvarex::front {
namespace {

// Views the string's characters as bytes without copying, so text records can go straight to
// ReadImageBytes; the view is valid only while the string lives.
std::span<const uint8_t> Span(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// ---- S-records ----

struct SRecordCase {
  // Labels the case through PrintTo and the instantiation's name generator, so it must be unique
  // and usable as a test name.
  const char* name;
  std::string text;
  ImageReadStatus status;
  // Expected bytes counted from offset zero, with 0xFF in any gap; empty for every failing case.
  std::vector<uint8_t> image;
};
void PrintTo(const SRecordCase& c, std::ostream* os) { *os << c.name; }

class SRecordTest : public ::testing::TestWithParam<SRecordCase> {};

// Every case loads at address 0 into a 0x100-byte flash, so an image must end at or below 0x100 to
// load.
TEST_P(SRecordTest, ReadsStrictly) {
  const SRecordCase& c = GetParam();
  const ImageRead read = ReadImageBytes(Span(c.text), ImageFormat::kSRecord, 0, 0x100);
  EXPECT_EQ(read.status, c.status) << read.detail;
  EXPECT_EQ(read.image, c.image);
  // detail holds a reason only for a failure: a loaded image leaves it empty and every error fills
  // it.
  EXPECT_EQ(read.detail.empty(), c.status == ImageReadStatus::kLoaded);
}

// Worked example for the first case: the S1 record at address 0002 holds AA BB, so those bytes
// land at offsets 2 and 3 and offsets 0 and 1 become 0xFF; the S0 header adds no bytes. Records
// after the end record are ignored, a file with no end record is refused, an S5 count record is
// skipped, and address 0x0100 is one past the last flash byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, SRecordTest,
    ::testing::Values(
        SRecordCase{"S1WithHeaderAndEnd",
                    "S00600004844521B\r\nS1050002AABB93\r\nS9030000FC\r\n",
                    ImageReadStatus::kLoaded,
                    {0xFF, 0xFF, 0xAA, 0xBB}},
        SRecordCase{"S3InTheFlashAlias",
                    "S3060800000011E0\nS70500000000FA\n",
                    ImageReadStatus::kLoaded,
                    {0x11}},
        SRecordCase{"S2ThreeAddressBytes",
                    "S20500000122D7\nS804000000FB\n",
                    ImageReadStatus::kLoaded,
                    {0xFF, 0x22}},
        SRecordCase{"LaterRecordOverwrites",
                    "S1040000AA51\nS1040000BB40\nS9030000FC\n",
                    ImageReadStatus::kLoaded,
                    {0xBB}},
        SRecordCase{
            "NothingAfterTheEnd", "S9030000FC\nS1040000AA51\n", ImageReadStatus::kLoaded, {}},
        SRecordCase{"CountRecordSkipped",
                    "S5030001FB\nS1040000AA51\nS9030000FC\n",
                    ImageReadStatus::kLoaded,
                    {0xAA}},
        SRecordCase{"CutBeforeItsEnd", "S1040000AA51\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"Empty", "", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"BadChecksum", "S1040000AA52\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"CountLongerThanLine", "S1090000AA50\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"OddDigits", "S1050000AA500\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"NotHex", "S1050000AG50\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"NotARecord", ":0100000000FF\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"ReservedType", "S4030000FC\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"ShorterThanItsAddress", "S20200FD\n", ImageReadStatus::kBadFormat, {}},
        SRecordCase{"PastTheFlash", "S1040100AA50\nS9030000FC\n", ImageReadStatus::kTooLarge, {}},
        SRecordCase{
            "NearFourGiB", "S309FFFFFFF00000000009\nS9030000FC\n", ImageReadStatus::kTooLarge, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The load address shifts the whole image, so the limit is checked on address plus length: one
// byte at 0xFF ends at 0x100 and fits, at 0x100 it does not; 16 raw bytes fit at 0xF0 but not at
// 0xF1, and 0xFFFFFFFF is refused although address plus length passes 32 bits.
TEST(ImagePlacement, LoadAddressCountsTowardsTheFlashLimit) {
  const std::string text = "S1040000AA51\nS9030000FC\n";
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

// Only the extension of the last path component decides, compared without case; an unknown
// extension, a dot in a directory name and a bare name all fall back to raw binary.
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

// Seven bytes that start with the ELF magic but stop short of a full header are refused as bad
// format with no image, while a path that does not exist gives an open error.
TEST(ImageFiles, FileThatIsNoElfIsRefused) {
  const std::string path = ::testing::TempDir() + "tvx_not.elf";
  ASSERT_TRUE(WriteImageFile(path, std::vector<uint8_t>{0x7F, 'E', 'L', 'F', 1, 1, 1}));
  const ImageRead read = ReadImageFile(path, ImageFormat::kElf, 0, 0x10000);
  EXPECT_EQ(read.status, ImageReadStatus::kBadFormat);
  EXPECT_TRUE(read.image.empty());
  EXPECT_EQ(ReadImageFile(path + ".none", ImageFormat::kElf, 0, 0x10000).status,
            ImageReadStatus::kOpenError);
}

// With clear set, the old contents are dropped and the buffer becomes address plus image long with
// 0xFF before the image; without it the image overwrites in place, bytes past it survive, and a
// gap past the old end is filled with 0xFF, as in {1,2} plus {9,9} at 4.
TEST(ImageFiles, ComposeBufferPlacesOverFillOrWhatIsThere) {
  using Bytes = std::vector<uint8_t>;
  struct Case {
    Bytes current;
    Bytes image;
    uint32_t address;
    bool clear;
    Bytes expected;
  };
  const Case cases[] = {
      {{1, 2, 3}, {}, 0, true, {}},
      {{1, 2, 3}, {9}, 2, true, {0xFF, 0xFF, 9}},
      {{1, 2, 3, 4, 5}, {9}, 1, false, {1, 9, 3, 4, 5}},
      {{1, 2}, {9, 9}, 4, false, {1, 2, 0xFF, 0xFF, 9, 9}},
      // The image's own gap bytes overwrite what lay beneath them.
      {{1, 2, 3}, {0xFF, 0xFF, 7}, 0, false, {0xFF, 0xFF, 7}},
      {{}, {5}, 0, false, {5}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComposeBuffer(c.current, c.image, c.address, c.clear), c.expected);
  }
}

// ---- The buffer from several files ----

TEST(ImageBuffer, FilesMergeInOrderAndTheFirstFailureNamesItsFile) {
  const std::string dir = ::testing::TempDir();
  const std::string base = dir + "tvx_base.bin", hex = dir + "tvx_over.hex";
  ASSERT_TRUE(WriteImageFile(base, std::vector<uint8_t>{1, 2, 3, 4}));
  ASSERT_TRUE(WriteImageFile(hex, std::vector<uint8_t>{9, 9}));

  // The first file on a cleared buffer, the next one over it, past its end with 0xFF between.
  const std::vector<ImagePlacement> merged{{base, 2}, {hex, 1}, {base, 7}};
  // Trace: base at 2 on a cleared buffer gives FF FF 1 2 3 4; the .hex file at 1 makes it FF 9 9 2
  // 3 4; base at 7 leaves 0xFF at 6 and adds 1 2 3 4, eleven bytes in all.
  const BufferRead read = ReadImageBuffer(merged, 0x100);
  ASSERT_EQ(read.status, ImageReadStatus::kLoaded) << read.file << ": " << read.detail;
  EXPECT_EQ(read.buffer, (std::vector<uint8_t>{0xFF, 9, 9, 2, 3, 4, 0xFF, 1, 2, 3, 4}));
  // file names a failing placement, so it stays empty when every file loads.
  EXPECT_TRUE(read.file.empty());

  const struct {
    std::vector<ImagePlacement> files;
    ImageReadStatus status;
    std::string file;
  } failures[] = {
      {{{base, 0}, {dir + "tvx_none.bin", 0}, {dir + "tvx_p.avj", 0}},
       ImageReadStatus::kOpenError,
       dir + "tvx_none.bin"},
      {{{dir + "tvx_p.avj", 0}, {base, 0}}, ImageReadStatus::kBadFormat, dir + "tvx_p.avj"},
      {{{base, 0}, {hex, 0xFF}}, ImageReadStatus::kTooLarge, hex},
  };
  // The first failure stops the merge, so the missing file is named although the project file
  // after it would fail too; the .hex file at 0xFF ends past 0x100, and any failure leaves the
  // buffer empty.
  for (const auto& c : failures) {
    const BufferRead failed = ReadImageBuffer(c.files, 0x100);
    EXPECT_EQ(failed.status, c.status) << c.file;
    EXPECT_EQ(failed.file, c.file);
    // The reported format is the failing file's format by its name.
    EXPECT_EQ(failed.format, FormatFromFileName(c.file));
    EXPECT_FALSE(failed.detail.empty()) << c.file;
    EXPECT_TRUE(failed.buffer.empty()) << c.file;
  }
}

// ---- Intel HEX out, and back in through the window's reader ----

class HexWriterTest : public ::testing::TestWithParam<size_t> {};

TEST_P(HexWriterTest, ReadsBackToTheSameBytes) {
  std::vector<uint8_t> bytes(GetParam());
  // For sizes past 256 the high byte changes the pattern, so a shifted or repeated 256-byte block
  // would not read back equal.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i ^ (i >> 8));
  const std::string text = IntelHexText(bytes);
  EXPECT_TRUE(text.ends_with(":00000001FF\r\n"));
  // The 0x20000 limit leaves room for the largest size, 0x10011.
  const ImageRead read = ReadImageBytes(Span(text), ImageFormat::kIntelHex, 0, 0x20000);
  ASSERT_EQ(read.status, ImageReadStatus::kLoaded);
  EXPECT_EQ(read.image, bytes);
  // Only an image beyond 64 KiB needs an extended address record.
  EXPECT_EQ(text.find(":02000004") != std::string::npos, bytes.size() > 0x10000);
}

// Exactly 64 KiB still needs no extended address record; 0x11 bytes past it does.
INSTANTIATE_TEST_SUITE_P(Sizes, HexWriterTest, ::testing::Values(0, 1, 17, 0x10000, 0x10011));

}  // namespace
}  // namespace tolvarex::front
