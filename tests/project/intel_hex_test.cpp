/*
 * Runs ParseIntelHex over texts built record by record and checks the extent, the error text and
 * line, and the flat image from Flatten, whose gaps read 0xFF from address 0. Refused texts are
 * tried under both address rules and must keep no bytes at all. A last fixture has srec_cat
 * flatten the same files, so the two readers must agree byte for byte.
 */
#include "project/intel_hex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hex_text.h"

namespace tolvarex {
namespace {

using test::Bytes;
using test::HexRecord;

// Under this rule the upper linear address 0x0800 is taken down to 0, as FlashAliasMapsToZero
// shows; the library rule keeps addresses as written.
constexpr auto kProgram = HexAddressRule::MapFlashAlias;
constexpr auto kLibrary = HexAddressRule::AsStored;

// The end-of-file record: no data, address 0, type 01, checksum FF.
const std::string kEof = ":00000001FF\r\n";

struct Placed {
  uint64_t address;
  std::vector<uint8_t> bytes;
};

struct HexCase {
  const char* name;
  std::string text;
  HexAddressRule rule;
  // End of the highest record read, even an empty one, and the size Flatten returns.
  uint64_t extent;
  std::vector<Placed> expected;  // every other byte below extent must be 0xFF
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

// In SegmentAddressTimesSixteen, segment 0x1000 gives base 0x10000, so a byte at 0x0004 lands at
// 0x10004 and the extent is 0x10005. Start-address records of types 3 and 5 place nothing.
std::vector<HexCase> Cases() {
  return {
      {"EofOnly", kEof, kProgram, 0, {}},
      {"FirstDataAt0x8000",
       HexRecord(0, 0x8000, {1, 2, 3}) + kEof,
       kProgram,
       0x8003,
       {{0x8000, {1, 2, 3}}}},
      {"FlashAliasMapsToZero",
       ":020000040800F2\r\n" + HexRecord(0, 0x0000, {0xAA, 0xBB}) + kEof,
       kProgram,
       2,
       {{0, {0xAA, 0xBB}}}},
      {"StartAddressesArePassedOver",
       HexRecord(0, 0, {1}) + ":0400000508000000EF\r\n" + HexRecord(3, 0, {0, 0, 1, 0}) +
           HexRecord(0, 1, {2}) + kEof,
       kProgram,
       2,
       {{0, {1, 2}}}},
      {"SegmentAddressTimesSixteen",
       HexRecord(2, 0, {0x10, 0x00}) + HexRecord(0, 0x0004, {7}) + kEof,
       kProgram,
       0x10005,
       {{0x10004, {7}}}},
      {"LowerCaseLfOnlyForeignLinesAndTrailingBlanks",
       "junk line\n\n\r\r" + std::string(":0200000011aa43 \t\n") + "; comment\n" + kEof,
       kProgram,
       2,
       {{0, {0x11, 0xAA}}}},
      {"LaterRecordsOverwrite",
       HexRecord(0, 0, {1, 2, 3, 4}) + HexRecord(0, 1, {9, 9}) + kEof,
       kProgram,
       4,
       {{0, {1, 9, 9, 4}}}},
      {"EmptyDataRecordStillSetsExtent", HexRecord(0, 0x8000, {}) + kEof, kProgram, 0x8000, {}},
      {"WhateverFollowsTheEofRecordIsIgnored",
       HexRecord(0, 0, {1}) + kEof + ":zz\r\n" + std::string(1, '\0') + "\xFF garbage",
       kProgram,
       1,
       {{0, {1}}}},
  };
}

class HexReading : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexReading, GivesExtentAndBytes) {
  const HexCase& c = GetParam();
  // An exact-size copy, so a read past the text's end shows under ASan.
  const std::vector<uint8_t> text(c.text.begin(), c.text.end());
  const HexImage image = ParseIntelHex(text, c.rule);
  EXPECT_EQ(image.error, "");
  ASSERT_EQ(image.extent, c.extent);
  // Starting from all 0xFF makes any byte placed outside the expected spans show as a mismatch.
  std::vector<uint8_t> expected(static_cast<size_t>(c.extent), 0xFF);
  for (const Placed& p : c.expected) {
    std::copy(p.bytes.begin(), p.bytes.end(), expected.begin() + static_cast<ptrdiff_t>(p.address));
  }
  EXPECT_EQ(image.Flatten(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, HexReading, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::string text;
  uint64_t line;       // where the reader says the damage is
  const char* reason;  // a part of its reason
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const std::string kData = HexRecord(0, 0, {1, 2});  // line 1 of most cases

std::vector<RefusedCase> RefusedCases() {
  return {
      {"BadChecksum", kData + ":02000200030400\r\n" + kEof, 2, "checksum"},
      {"NotAHexDigit", kData + ":0100010G00FE\r\n" + kEof, 2, "not a hexadecimal digit"},
      {"NotAHexDigitInTheCount", ":G100000000FF\r\n" + kEof, 1, "not a hexadecimal digit"},
      {"HighBitCharacter",
       kData +
           ":01000100\xB0"
           "0FE\r\n" +
           kEof,
       2, "not a hexadecimal digit"},
      {"BlankInsideARecord", kData + ":010 000100FE\r\n" + kEof, 2, "not a hexadecimal digit"},
      {"OddDigitCount", kData + ":0100000041BEF\r\n" + kEof, 2, "odd number"},
      {"CountLongerThanTheLine", kData + ":10000000\r\n" + kEof, 2, "does not match"},
      {"CountShorterThanTheLine", ":0100000001020300FA\r\n" + kEof, 1, "does not match"},
      {"ColonAlone", ":\r\n" + kEof, 1, "too short"},
      {"ExtendedLinearOfThreeBytes", HexRecord(4, 0, {0x00, 0x01, 0x00}) + kData + kEof, 1,
       "extended-address record"},
      {"ExtendedSegmentWithAnAddress", kData + HexRecord(2, 0x0010, {0x00, 0x01}) + kEof, 2,
       "extended-address record"},
      {"StartAddressOfTwoBytes", kData + HexRecord(5, 0, {0x00, 0x01}) + kEof, 2,
       "start-address record"},
      {"UndefinedRecordType", kData + HexRecord(6, 0, {}) + kEof, 2, "record type 6"},
      {"EofRecordWithData", kData + HexRecord(1, 0, {0}), 2, "end-of-file record"},
      {"CutBetweenLines", kData + HexRecord(0, 2, {3}), 2, "without an end-of-file record"},
      {"CutInsideARecord", kData + ":0100010002", 2, "does not match"},
      {"ZeroByteBeforeTheEofRecord", kData + std::string(1, '\0') + kEof, 1,
       "without an end-of-file record"},
      {"NoRecordAtAll", "this is a text file\r\nnamed x.hex\r\n", 0, "no Intel HEX record"},
      {"Empty", "", 0, "no Intel HEX record"},
  };
}

class HexRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(HexRefusal, NamesLineAndReasonAndKeepsNoBytes) {
  const RefusedCase& c = GetParam();
  const std::vector<uint8_t> text(c.text.begin(), c.text.end());
  for (auto rule : {kProgram, kLibrary}) {
    const HexImage image = ParseIntelHex(text, rule);
    EXPECT_NE(image.error.find(c.reason), std::string::npos) << image.error;
    EXPECT_EQ(image.errorLine, c.line) << image.error;
    // Nothing of a refused file may reach a chip, not even what came before the damage.
    EXPECT_EQ(image.extent, 0u);
    EXPECT_TRUE(image.Flatten().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HexRefusal, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HexRefusal, LinesCountCrLfOnceAndLoneCrOrLfEach) {
  const std::string bad = ":0100000001FF\r\n";  // checksum should be FE
  EXPECT_EQ(ParseIntelHex(Bytes(kData + "\r\n\n;x\r" + bad + kEof), kProgram).errorLine, 5u);
}

TEST(HexAddressRules, LibraryTakesExtendedAddressAsStored) {
  const std::string text = ":020000040800F2\r\n" + HexRecord(0, 0x0000, {0xAA, 0xBB}) + kEof;
  // The stored base 0x08000000 plus two bytes at 0 gives 0x08000002; the program rule maps the
  // base to 0 and gives 2.
  EXPECT_EQ(ParseIntelHex(Bytes(text), kLibrary).extent, 0x08000002u);
  EXPECT_EQ(ParseIntelHex(Bytes(text), kProgram).extent, 2u);
}

TEST(HexAddressRules, AddressNear4GiBIsOnlyAnExtent) {
  // 0xFFFF0000 + 0xFFF0 + 16 lies past 32 bits; both rules keep it without wrapping.
  std::vector<uint8_t> data(16, 0x5A);
  const std::string text = HexRecord(4, 0, {0xFF, 0xFF}) + HexRecord(0, 0xFFF0, data) + kEof;
  for (auto rule : {kProgram, kLibrary}) {
    EXPECT_EQ(ParseIntelHex(Bytes(text), rule).extent, 0x100000000ull);
  }
  // From 0xFFFF the 16 bytes end at 0xFFFF0000 + 0xFFFF + 16 = 0x10000000F, past 4 GiB as well;
  // only the extent is checked, since flattening would need that many bytes.
  const std::string past = HexRecord(4, 0, {0xFF, 0xFF}) + HexRecord(0, 0xFFFF, data) + kEof;
  EXPECT_EQ(ParseIntelHex(Bytes(past), kLibrary).extent, 0x10000000Full);
}

// srec_cat reads the same files into the same flat images (gaps 0xFF from address 0).
class HexAgainstSrecCat : public ::testing::Test {
 protected:
  std::filesystem::path dir_ = std::filesystem::path(::testing::TempDir()) / "hex_vs_srec_cat";
  void SetUp() override { std::filesystem::create_directories(dir_); }

  // Deletes any old out.bin so a failed run cannot pass off a stale image, and returns empty when
  // srec_cat exits nonzero, which the caller's ASSERT rejects.
  std::vector<uint8_t> SrecCat(const std::string& text, const std::string& offset) {
    const auto in = dir_ / "in.hex";
    const auto out = dir_ / "out.bin";
    std::ofstream(in, std::ios::binary) << text;
    std::filesystem::remove(out);
    const std::string input = in.string() + " -Intel" + offset;
    // The input appears twice, once to read and once as the argument of -maximum-address, so -fill
    // 0xFF 0 pads from address 0 up to the highest byte, the layout Flatten uses.
    const std::string command = "srec_cat -disable-sequence-warnings " + input +
                                " -fill 0xFF 0 -maximum-address " + input + " -o " + out.string() +
                                " -binary";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream file(out, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
};

TEST_F(HexAgainstSrecCat, SameImages) {
#ifdef _WIN32
  GTEST_SKIP() << "srec_cat runs on the build machine";
#endif
  std::vector<uint8_t> block(32);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 3);
  std::string gaps;
  for (uint16_t at : {0x0000, 0x0020, 0x0100, 0x1FF0, 0x8000}) gaps += HexRecord(0, at, block);
  // A block sits at 0x10 with no base; segment 0x1234 then puts 0xFFE0 at 0x22320, and linear
  // 0x0001 puts 0x0040 at 0x10040, so the blocks come out of address order.
  const std::string segments = HexRecord(0, 0x10, block) + HexRecord(2, 0, {0x12, 0x34}) +
                               HexRecord(0, 0xFFE0, block) + HexRecord(4, 0, {0x00, 0x01}) +
                               HexRecord(0, 0x0040, block);
  // The first block ends exactly at 0x10000 and the second starts at 0x20005, leaving a 0xFF gap
  // of 0x10005 bytes.
  const std::string linear = HexRecord(4, 0, {0x00, 0x00}) + HexRecord(0, 0xFFE0, block) +
                             HexRecord(4, 0, {0x00, 0x02}) + HexRecord(0, 0x0005, block);
  // The blocks are at 0x08000000 and 0x08004000; the program rule maps them to 0 and 0x4000, and
  // the -0x08000000 offset moves srec_cat's copy the same way.
  const std::string alias =
      HexRecord(4, 0, {0x08, 0x00}) + HexRecord(0, 0x0000, block) + HexRecord(0, 0x4000, block);

  struct {
    const char* name;
    std::string text;
    HexAddressRule rule;
    std::string offset;
  } const files[] = {
      {"gaps", gaps + kEof, kLibrary, ""},
      {"segments", segments + kEof, kLibrary, ""},
      {"linear", linear + kEof, kProgram, ""},
      {"alias", alias + kEof, kProgram, " -offset -0x08000000"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> reference = SrecCat(f.text, f.offset);
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(ParseIntelHex(Bytes(f.text), f.rule).Flatten(), reference);
  }
}

}  // namespace
}  // namespace tolvarex
