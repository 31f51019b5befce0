// The engineer pages' rules without a window: INI model and its bounds, bits and bytes, block
// layout, scrolling and the ".bin" file name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bin_file_name.h"
#include "engineer_config.h"
#include "ini_file.h"
#include "page_scroll.h"
#include "register_bits.h"
#include "register_block.h"

namespace tolvarex::app {
namespace {

using Bytes = std::vector<uint8_t>;

// Bits are counted from the least significant, and byte 0 of the view holds the highest byte. For
// size 4, byte 1, bit 5 the result is (4-1-1)*8+5 = 21. A byte at or past the size gives -1.
TEST(RegisterBits, ViewByteAndBitGiveRegisterBit) {
  struct Case {
    uint32_t size, byte;
    int bit, expected;
  };
  const Case cases[] = {
      {4, 0, 0, 24}, {4, 0, 7, 31}, {4, 1, 5, 21}, {4, 3, 0, 0},  {4, 3, 7, 7},
      {2, 0, 0, 8},  {2, 1, 7, 7},  {1, 0, 3, 3},  {4, 4, 0, -1}, {2, 2, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegisterBit(c.size, c.byte, c.bit), c.expected)
        << "size " << c.size << " byte " << c.byte << " bit " << c.bit;
  }
}

// Bytes are read most significant first, and an empty list gives 0.
TEST(RegisterBits, BytesAndBitsConvertBothWays) {
  struct Case {
    Bytes bytes;
    uint32_t bits;
  };
  const Case cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu},
      {{0x1F, 0xFF, 0xFF, 0xFF}, 0x1FFFFFFFu},
      {{0x12, 0x34, 0x56, 0x78}, 0x12345678u},
      {{0x80, 0x00, 0x00, 0x01}, 0x80000001u},
      {{0xAB, 0xCD}, 0xABCDu},
      {{0x5A}, 0x5Au},
      {{}, 0u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BitsFromBytes(c.bytes), c.bits) << c.bits;
    // Converting back with the same byte count must restore the original bytes.
    EXPECT_EQ(BytesFromBits(c.bits, static_cast<uint32_t>(c.bytes.size())), c.bytes) << c.bits;
  }
  // Bits above a short register are not in its bytes.
  EXPECT_EQ(BytesFromBits(0xFFFF1234u, 2), (Bytes{0x12, 0x34}));
}

TEST(RegisterBits, DifferencesCountOnlyWhatBothViewsHold) {
  const Bytes set{0x1F, 0xFF, 0x7F, 0xFF};
  const Bytes now{0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(DifferingBytes(set, now), (std::vector<uint32_t>{0, 2}));
  // Bytes 0 and 2 differ. 0x1F against 0xFF differs in 0xE0 of the top byte, giving 0xE0000000.
  // 0x7F against 0xFF differs in bit 7 of the third byte, which is register bit 15, giving 0x8000.
  EXPECT_EQ(DifferingBits(set, now), 0xE0008000u);
  EXPECT_EQ(DifferingBits(set, set), 0u);
  // Against an empty view, nothing counts as different.
  EXPECT_TRUE(DifferingBytes(set, {}).empty());
  EXPECT_EQ(DifferingBits(set, {}), 0u);
  // Only the two bytes both views hold are compared; the third byte, with nothing to compare it
  // to, is not reported.
  EXPECT_EQ(DifferingBytes(Bytes{1, 2, 3}, Bytes{1, 9}), (std::vector<uint32_t>{1}));
}

TEST(RegisterBlock, RegistersComeFromTheirOffsetOrReadBlank) {
  const Bytes block{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  struct Case {
    int32_t offset, size;
    bool lsbFirst;
    Bytes expected;
  };
  // A register that does not lie wholly inside the block reads as size bytes of 0xFF, even with an
  // offset at the int32 limit. Size 0 gives an empty list.
  const Case cases[] = {
      {2, 4, true, {0x05, 0x04, 0x03, 0x02}},   // bit pages: least significant byte first
      {2, 4, false, {0x02, 0x03, 0x04, 0x05}},  // other pages: as shown
      {4, 4, true, {0x07, 0x06, 0x05, 0x04}},   // ends on the block's last byte
      {6, 4, true, {0xFF, 0xFF, 0xFF, 0xFF}},   // runs past the end
      {-1, 2, false, {0xFF, 0xFF}},             // before the start
      {0x7FFFFFFF, 4, false, {0xFF, 0xFF, 0xFF, 0xFF}},
      {3, 0, false, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RegisterFromBlock(block, c.offset, c.size, c.lsbFirst), c.expected)
        << "offset " << c.offset << " size " << c.size;
  }
  // For RegisterFits(offset, size, block): 4+4 ends exactly at 8 and fits, 5+4 runs one byte past
  // it, and nothing fits an empty block.
  EXPECT_TRUE(RegisterFits(4, 4, 8));
  EXPECT_FALSE(RegisterFits(5, 4, 8));
  EXPECT_FALSE(RegisterFits(0, 1, 0));
}

TEST(PageScroll, BarAndContentsMoveByTheRules) {
  PageScroll scroll;
  // A visible height of 400 and a full height of 800 give the figures checked below.
  scroll.Resize(400, 800);
  EXPECT_EQ(scroll.Maximum(), 408);
  EXPECT_EQ(scroll.PageSize(), 204);
  EXPECT_EQ(scroll.Factor(), 2);
  EXPECT_EQ(scroll.Line(), 20);
  EXPECT_EQ(scroll.PositionLimit(), 204);

  using A = PageScroll::Action;
  struct Step {
    A action;
    int thumb;
    int down, position;
  };
  // Apply returns how far the contents move in pixels, negative meaning up: the position change
  // times the factor of 2. One line down moves 20 units, so -40. A page down from 20 can only
  // reach the limit of 204, so it moves 184 units, -368.
  const Step steps[] = {
      {A::kLineUp, 0, 0, 0},         // already at the top
      {A::kLineDown, 0, -40, 20},    // one line: 20 units of 2 pixels
      {A::kPageDown, 0, -368, 204},  // the end is nearer than a page
      {A::kLineDown, 0, 0, 204},     // nothing below
      {A::kLineUp, 0, 40, 184},
      {A::kThumbTrack, 100, 168, 100},
      {A::kPageDown, 0, -208, 204},  // 100 + 204 reaches the end: stops there
      {A::kPageUp, 0, 408, 0},       // the top is nearer than a page
      {A::kPageDown, 0, -408, 204},
      {A::kThumbTrack, 999, 0, 204},  // beyond the end stays at the end
      {A::kOther, 0, 0, 204},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(scroll.Apply(s.action, s.thumb), s.down) << static_cast<int>(s.action);
    EXPECT_EQ(scroll.Position(), s.position) << static_cast<int>(s.action);
    // The contents never drift from the bar.
    EXPECT_EQ(scroll.ContentOffset(), s.position * scroll.Factor());
  }

  // Resizing resets the position and the content offset together.
  scroll.Resize(300, 800);  // a new size starts at the top again
  EXPECT_EQ(scroll.Position(), 0);
  EXPECT_EQ(scroll.ContentOffset(), 0);
}

TEST(PageScroll, PagesThatFitDoNotScroll) {
  struct Case {
    int visible, full;
    int max, page;
  };
  // 99 of 100: max 9 and page 9 would divide by zero in max / (max - page).
  const Case cases[] = {{800, 800, 0, 0}, {900, 800, 0, 0}, {99, 100, 9, 9}, {0, 0, 0, 0}};
  // Whenever the full height fits, every action returns 0 and the position stays at 0.
  for (const Case& c : cases) {
    PageScroll scroll;
    scroll.Resize(c.visible, c.full);
    EXPECT_EQ(scroll.Maximum(), c.max);
    EXPECT_EQ(scroll.PageSize(), c.page);
    EXPECT_EQ(scroll.PositionLimit(), 0);
    EXPECT_EQ(scroll.Factor(), 1);
    for (auto action : {PageScroll::Action::kLineDown, PageScroll::Action::kPageDown,
                        PageScroll::Action::kPageUp, PageScroll::Action::kLineUp}) {
      EXPECT_EQ(scroll.Apply(action), 0);
      EXPECT_EQ(scroll.Position(), 0);
    }
  }
}

TEST(BinFileName, OnlyPlainNamesInTheWorkingDirectory) {
  struct Case {
    std::string name;
    std::optional<std::string> file;
  };
  // A name becomes name + ".bin" only if it has no separator of either kind, no "..", no control
  // character and no colon. It must also not be a reserved device name, with or without an
  // extension or a trailing space. An empty name still yields ".bin", and COM10 and CONFIG are not
  // reserved.
  const Case cases[] = {
      {"Option", "Option.bin"},
      {"", ".bin"},
      {"opt v1.2", "opt v1.2.bin"},
      {"../x", std::nullopt},
      {"/tmp/x", std::nullopt},
      {"sub/x", std::nullopt},
      {"..\\x", std::nullopt},
      {"a\\b", std::nullopt},
      {"..", std::nullopt},
      {"x..y", std::nullopt},
      {std::string("a\nb"), std::nullopt},
      {std::string("a\x7f"), std::nullopt},
      {std::string("a\tb"), std::nullopt},
      // A drive or a stream, and the names Windows keeps for devices.
      {"C:x", std::nullopt},
      {"a:b", std::nullopt},
      {"COM1", std::nullopt},
      {"lpt9", std::nullopt},
      {"con", std::nullopt},
      {"NUL.x", std::nullopt},
      {"AUX ", std::nullopt},
      {"COM", "COM.bin"},
      {"CONFIG", "CONFIG.bin"},
      {"COM10", "COM10.bin"},
  };
  for (const Case& c : cases) EXPECT_EQ(BinFileName(c.name), c.file) << c.name;
}

class EngineerConfig : public testing::Test {
 protected:
  void SetUp() override {
    // Each test writes in a directory named after the process and the test, so parallel runs and
    // separate tests never share files. TearDown removes it.
    dir_ = std::filesystem::temp_directory_path() /
           ("tolvarex_engineer_rules_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Overwrites Engineer.ini with the text byte for byte, line endings unchanged, and returns an
  // IniFile on it.
  IniFile Write(const std::string& text) {
    const auto path = dir_ / "Engineer.ini";
    std::ofstream(path, std::ios::binary) << text;
    return IniFile(path);
  }
  std::filesystem::path dir_;
};

TEST_F(EngineerConfig, ReadsPagesWithPrivateProfileRules) {
  // Section names and keys match regardless of case, as "[main]" and ITEM00_BIT07 show, and
  // numbers may be written in hex.
  const IniFile ini = Write(
      "[main]\r\nsheetcount=2\r\n"
      "[Sheet0]\r\nName=Option\r\nArea=3\r\nAddress=0x1F00\r\nWriteOfBytes=16\r\n"
      "ReadOfBytes=32\r\nItemCount=2\r\nItem00_Name=CONFIG0\r\nItem00_AddrOffset=4\r\n"
      "Item00_Size=4\r\nItem00_Bit31=LOCK\r\nITEM00_BIT07=WDTEN\r\nItem01_Name=CONFIG1\r\n"
      "Item01_Size=2\r\n");
  EXPECT_EQ(ReadSheetCount(ini), 2);
  EXPECT_EQ(ReadSheetName(ini, 0), "Option");
  const EngineerSheet sheet = ReadSheet(ini, 0);
  EXPECT_EQ(sheet.name, "Option");
  EXPECT_EQ(sheet.area, 3);
  EXPECT_EQ(sheet.address, 0x1F00u);
  EXPECT_EQ(sheet.writeOfBytes, 16);
  EXPECT_EQ(sheet.readOfBytes, 32);
  ASSERT_EQ(sheet.items.size(), 2u);
  EXPECT_EQ(sheet.items[0].name, "CONFIG0");
  EXPECT_EQ(sheet.items[0].addrOffset, 4);
  EXPECT_EQ(sheet.items[0].size, 4);
  EXPECT_EQ(sheet.items[0].bitNames[31], "LOCK");
  EXPECT_EQ(sheet.items[0].bitNames[7], "WDTEN");
  // A bit with no key reads as an empty name.
  EXPECT_EQ(sheet.items[0].bitNames[8], "");
  EXPECT_EQ(sheet.items[1].size, 2);

  // A missing file or section gives the defaults: nothing to show.
  const EngineerSheet empty = ReadSheet(IniFile(dir_ / "none.ini"), 1);
  EXPECT_EQ(empty.name, "");
  EXPECT_EQ(empty.readOfBytes, 0);
  EXPECT_TRUE(empty.items.empty());
  EXPECT_EQ(ReadSheetCount(IniFile(dir_ / "none.ini")), 0);
}

TEST_F(EngineerConfig, CountsSizesAndBlocksAreBounded) {
  struct Case {
    int sheet;
    const char* itemCount;
    const char* size;
    const char* readOfBytes;
    size_t items;
    int32_t itemSize;
    int32_t readBytes;
  };
  // Item counts are capped at 8, or 1 on sheet 3, and negatives give 0. Item sizes are capped at 4
  // on sheet 0, 16 on sheet 2 and kMaxBlockBytes on sheet 3, with negatives giving 0. Read and
  // write byte counts are capped at kMaxBlockBytes, and negatives give 0.
  const Case cases[] = {
      {0, "99", "9", "2147483647", 8, 4, kMaxBlockBytes},
      {1, "-3", "4", "-5", 0, 0, 0},
      {2, "8", "17", "1048576", 8, 16, kMaxBlockBytes},
      {2, "3", "-1", "1048577", 3, 0, kMaxBlockBytes},
      {3, "5", "4000000", "64", 1, kMaxBlockBytes, 64},
      {3, "1", "300", "0", 1, 300, 0},
  };
  for (const Case& c : cases) {
    const std::string section = "[Sheet" + std::to_string(c.sheet) + "]\n";
    // The [Main] section comes after the sheet's own section, and its SheetCount of 9 must still
    // read as 4.
    const IniFile ini = Write(section + "ItemCount=" + c.itemCount +
                              "\nReadOfBytes=" + c.readOfBytes + "\nWriteOfBytes=" + c.readOfBytes +
                              "\nItem00_Size=" + c.size + "\n[Main]\nSheetCount=9\n");
    const EngineerSheet sheet = ReadSheet(ini, c.sheet);
    EXPECT_EQ(sheet.items.size(), c.items) << c.sheet << " " << c.itemCount;
    // Sheet 1 ends up with no items, so its item size is not checked.
    if (!sheet.items.empty()) {
      EXPECT_EQ(sheet.items[0].size, c.itemSize) << c.size;
    }
    EXPECT_EQ(sheet.readOfBytes, c.readBytes) << c.readOfBytes;
    EXPECT_EQ(sheet.writeOfBytes, c.readBytes) << c.readOfBytes;
    EXPECT_EQ(ReadSheetCount(ini), 4);
  }
  const std::string longName(300, 'n');
  // A name longer than 255 characters is cut to its first 255.
  EXPECT_EQ(ReadSheetName(Write("[Sheet2]\nName=" + longName + "\n"), 2), longName.substr(0, 255));
}

}  // namespace
}  // namespace tolvarex::app
