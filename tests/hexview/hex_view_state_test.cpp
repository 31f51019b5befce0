/*
 * Unit-tests the widget-free parts of the hex view with Google Test. The tests cover
 * ComputeHexLayout's geometry and HexViewState's handling of keys, characters, mouse, wheel,
 * clipboard data and scrolling. They also cover the helpers for copy text and binary blocks. Most
 * tests give a state fixed 8 by 16 pixel metrics, load bytes and drive it through its input
 * methods. They then read back the caret, selection, scroll position or bytes. Five-pixel margins
 * and a 47-character hex column let the expected coordinates be worked out by hand.
 */
#include "hex_view_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

#include "hex_clipboard.h"
#include "hex_layout.h"

namespace tolvarex::app {
namespace {

constexpr uint32_t kNone = HexViewState::kNone;
// A fixed cell size in pixels, so the expected geometry can be computed by hand.
constexpr uint32_t kCw = 8;
constexpr uint32_t kLh = 16;

// Yields 0, 1, 2, ..., so each byte's value equals its offset for n up to 256.
std::vector<uint8_t> Iota(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t{0});
  return v;
}

// The main window's arrangement: 6-digit address, 16 bytes a row, character column.
void ConfigureMainWindow(HexViewState& s, int32_t width, int32_t height) {
  s.SetMetrics(kCw, kLh);
  s.SetClientSize(width, height);
  s.ShowAddressColumn(true);
  s.ShowCharColumn(true);
  s.SetAddressDigits(6);
  s.SetRowBytes(16);
}

// Client coordinates of the middle of byte `column`'s digit on visible row `row`.
HexPoint DigitPoint(const HexViewState& s, uint32_t row, uint32_t column, bool high) {
  const HexLayout& l = s.Layout();
  const int32_t x = l.textArea.left + static_cast<int32_t>(l.hexX) -
                    static_cast<int32_t>(s.HorizontalOffset()) +
                    static_cast<int32_t>((3 * column + (high ? 0 : 1)) * kCw) + 2;
  return {x, l.textArea.top + static_cast<int32_t>(row * kLh + kLh / 2)};
}

TEST(HexLayoutTest, MainWindowMetrics) {
  HexLayoutInput in;
  in.charWidth = kCw;
  in.lineHeight = kLh;
  in.clientWidth = 400;
  in.clientHeight = 100;
  in.configuredRowBytes = 16;
  in.addressDigits = 6;
  in.showAddress = true;
  in.showChars = true;
  in.length = 1000;
  const HexLayout l = ComputeHexLayout(in);
  // Five-pixel margins on every side leave 390 x 90 of text area out of 400 x 100.
  EXPECT_EQ(l.textArea, (HexRect{5, 5, 395, 95}));
  // 90 / 16 gives 5 complete rows and a sixth row of 90 - 80 = 10 pixels.
  EXPECT_EQ(l.completeRows, 5u);
  EXPECT_EQ(l.visibleRows, 6u);
  EXPECT_EQ(l.lastRowHeight, 10u);
  // The address column is six digits plus a 5-pixel gap, 53 pixels. The hex column is 16 * 3 - 1 =
  // 47 characters plus a gap, 381 pixels.
  EXPECT_EQ(l.addressWidth, 6 * kCw + 5);
  EXPECT_EQ(l.hexX, l.addressWidth);
  EXPECT_EQ(l.hexWidth, 47 * kCw + 5);
  EXPECT_EQ(l.charX, l.hexX + l.hexWidth);
  EXPECT_EQ(l.charColumnWidth, 16 * kCw);
  // 1000 bytes make 63 rows, and the top row stops where the last 5 complete rows fill the view.
  EXPECT_EQ(l.maxTopRow, 63u - 5u);
  // The content ends at charX + 128 = 562, so a 390-pixel view can scroll by 172.
  EXPECT_EQ(l.maxOffset, l.charX + 16 * kCw - 390);

  // Hidden columns take no room; an exact fit has no partial row.
  in.showAddress = false;
  in.showChars = false;
  in.clientHeight = 5 + 5 * kLh + 5;
  const HexLayout bare = ComputeHexLayout(in);
  EXPECT_EQ(bare.hexX, 0u);
  EXPECT_EQ(bare.charX, 0u);
  EXPECT_EQ(bare.charColumnWidth, 0u);
  // Without the character column the hex column has no trailing gap, 47 * 8 = 376.
  EXPECT_EQ(bare.totalWidth, 47 * kCw);
  EXPECT_EQ(bare.visibleRows, 5u);
  EXPECT_EQ(bare.lastRowHeight, kLh);
}

TEST(HexLayoutTest, OutOfRangeInputsAreClamped) {
  HexLayoutInput in;
  in.clientWidth = 3;  // smaller than the margins
  in.clientHeight = 7;
  in.configuredRowBytes = 100000;
  in.addressDigits = 4000000000u;
  in.showAddress = true;
  in.length = 0xFFFFFFFFu;
  HexLayout l = ComputeHexLayout(in);
  // Row bytes and address digits are cut to their maximums, and the text area shrinks to zero
  // size.
  EXPECT_EQ(l.rowBytes, kMaxRowBytes);
  EXPECT_EQ(l.addressDigits, kMaxAddressDigits);
  EXPECT_EQ(l.textArea.Width(), 0);
  EXPECT_EQ(l.textArea.Height(), 0);
  EXPECT_EQ(l.visibleRows, 0u);
  // With no visible rows, the largest top row is the row count itself, rounded up.
  EXPECT_EQ(l.maxTopRow, (0xFFFFFFFFull + kMaxRowBytes - 1) / kMaxRowBytes);
  in.configuredRowBytes = 0;
  l = ComputeHexLayout(in);
  // Zero bytes a row becomes one, so every byte is its own row.
  EXPECT_EQ(l.rowBytes, 1u);
  EXPECT_EQ(l.maxTopRow, 0xFFFFFFFFu);

  HexViewState s;
  // SetRowBytes returns false to report the clamp, yet it still stores the maximum, 341.
  EXPECT_FALSE(s.SetRowBytes(342));
  EXPECT_EQ(s.ConfiguredRowBytes(), kMaxRowBytes);
  EXPECT_TRUE(s.SetRowBytes(341));
}

// Holds every observable piece of state, so a single comparison shows that a sequence of calls
// changed nothing.
struct Snapshot {
  std::vector<uint8_t> bytes;
  uint32_t caret, selFirst, selLast, anchor, dragEnd, top, offset;
  bool high, autoScroll;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const HexViewState& s) {
  return {std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().end()),
          s.Caret(),
          s.SelectionFirst(),
          s.SelectionLast(),
          s.Anchor(),
          s.DragEnd(),
          s.TopRow(),
          s.HorizontalOffset(),
          s.HighDigit(),
          s.AutoScrollActive()};
}

TEST(HexViewStateTest, EmptyControlIgnoresEverything) {
  const uint8_t some[3] = {1, 2, 3};
  const std::vector<uint8_t> block = BuildBinaryDataBlock(some);
  // Both a null pointer and a real one with length 0 must give an empty view.
  for (const uint8_t* bytes : {static_cast<const uint8_t*>(nullptr), some}) {
    HexViewState s;
    ConfigureMainWindow(s, 300, 100);
    s.LoadBytes(bytes, 0);
    EXPECT_FALSE(s.HasBytes());
    const Snapshot before = Take(s);
    for (HexKey k : {HexKey::kTab, HexKey::kPageUp, HexKey::kPageDown, HexKey::kEnd, HexKey::kHome,
                     HexKey::kLeft, HexKey::kRight, HexKey::kUp, HexKey::kDown}) {
      s.KeyDown(k, false);
      s.KeyDown(k, true);
    }
    EXPECT_FALSE(s.Char('5', false));
    // With no data, clicks, drags, ticks, the wheel, selection, copy and paste all leave the
    // snapshot unchanged, and no caret box is produced.
    s.ButtonDown({40, 20}, 4, 4);
    s.MouseMove({40, 500}, true);
    EXPECT_FALSE(s.AutoScrollTick());
    s.ButtonUp();
    s.DoubleClick({40, 20});
    s.Wheel(-120);
    EXPECT_FALSE(s.SelectAll());
    EXPECT_FALSE(s.Copy().has_value());
    EXPECT_EQ(s.Paste(block), 0u);
    EXPECT_FALSE(s.CaretBox().has_value());
    EXPECT_EQ(Take(s), before);
    // ReadBytes on an empty view returns 0 and leaves the buffer untouched.
    uint8_t out = 0x5A;
    EXPECT_EQ(s.ReadBytes(&out, 1), 0u);
    EXPECT_EQ(out, 0x5A);
  }
}

TEST(HexViewStateTest, LoadAndReadBytes) {
  HexViewState s;
  const std::vector<uint8_t> data = Iota(20);
  s.LoadBytes(data.data(), 20);
  s.SetMarkRange(1, 2);
  s.SelectAll();
  s.PlaceCaret(7, false);
  // Reloading clears the mark and the selection and resets the caret to byte 0's high digit.
  s.LoadBytes(data.data(), 10);
  EXPECT_FALSE(s.HasMark());
  EXPECT_FALSE(s.HasSelection());
  EXPECT_EQ(s.Caret(), 0u);
  EXPECT_TRUE(s.HighDigit());
  std::vector<uint8_t> out(4, 0xEE);
  // ReadBytes copies at most the buffer's size but returns the whole length. Here 3 bytes are
  // copied, 10 is returned and out[3] is left untouched.
  EXPECT_EQ(s.ReadBytes(out.data(), 3), 10u);
  EXPECT_EQ(out, (std::vector<uint8_t>{0, 1, 2, 0xEE}));
  std::vector<uint8_t> all(16, 0xEE);
  EXPECT_EQ(s.ReadBytes(all.data(), 16), 10u);
  EXPECT_EQ(all[9], 9);
  EXPECT_EQ(all[10], 0xEE);
  // A caret asked for past the end stays on the data.
  s.PlaceCaret(500, true);
  EXPECT_EQ(s.Caret(), 9u);
}

TEST(HexViewStateTest, DigitEntry) {
  HexViewState s;
  ConfigureMainWindow(s, 600, 200);
  const uint8_t ff[2] = {0xFF, 0xFF};
  s.LoadBytes(ff, 2);
  // A digit typed on the high half moves the caret to the same byte's low digit. The next digit
  // completes the byte as 0x1A and moves the caret on to byte 1.
  EXPECT_TRUE(s.Char('1', false));
  EXPECT_EQ(s.Caret(), 0u);
  EXPECT_FALSE(s.HighDigit());
  EXPECT_TRUE(s.Char('A', false));
  uint8_t out[2] = {};
  ASSERT_EQ(s.ReadBytes(out, 2), 2u);
  EXPECT_EQ(out[0], 0x1A);
  EXPECT_EQ(out[1], 0xFF);
  EXPECT_EQ(s.Caret(), 1u);
  EXPECT_TRUE(s.HighDigit());

  // The last byte's low digit takes the digit and keeps the caret.
  s.PlaceCaret(1, false);
  EXPECT_TRUE(s.Char('c', false));
  ASSERT_EQ(s.ReadBytes(out, 2), 2u);
  EXPECT_EQ(out[1], 0xFC);
  EXPECT_EQ(s.Caret(), 1u);
  EXPECT_FALSE(s.HighDigit());

  // Each of these is rejected: a letter that is not a hex digit, a space, a code whose low byte is
  // '1' but which is not '1', and a character outside ASCII.
  for (uint32_t bad : {uint32_t{'g'}, uint32_t{' '}, uint32_t{0x100 + '1'}, uint32_t{0x3000}}) {
    EXPECT_FALSE(s.Char(bad, false)) << bad;
  }
  s.SetReadOnly(true);
  // A read-only view refuses digits and leaves the bytes as they were.
  EXPECT_FALSE(s.Char('0', false));
  ASSERT_EQ(s.ReadBytes(out, 2), 2u);
  EXPECT_EQ(out[0], 0x1A);
  EXPECT_EQ(out[1], 0xFC);
}

TEST(HexViewStateTest, ShiftedDigitExtendsSelection) {
  HexViewState s;
  ConfigureMainWindow(s, 600, 200);
  const std::vector<uint8_t> data(8, 0);
  s.LoadBytes(data.data(), 8);
  s.PlaceCaret(2, false);
  s.KeyDown(HexKey::kOther, true);  // the key-down of Shift+B sets the anchor
  // Typed with Shift, the digit fills byte 2's low half and moves the caret to byte 3, so the
  // selection grows from the anchor to 2..3.
  EXPECT_TRUE(s.Char('B', true));
  EXPECT_EQ(s.Anchor(), 2u);
  EXPECT_EQ(s.SelectionFirst(), 2u);
  EXPECT_EQ(s.SelectionLast(), 3u);
  // An unshifted digit drops the selection.
  EXPECT_TRUE(s.Char('1', false));
  EXPECT_FALSE(s.HasSelection());
}

// The caret and digit half before one key, the key itself, and the caret expected after it.
// keepsSelection says whether the earlier SelectAll survives the key.
struct MoveCase {
  uint32_t caret;
  bool high;
  HexKey key;
  uint32_t wantCaret;
  bool wantHigh;
  bool keepsSelection = false;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << "key " << static_cast<int>(c.key) << " from " << c.caret << (c.high ? "H" : "L");
}

class HexKeyMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(HexKeyMoveTest, MovesCaret) {
  const MoveCase c = GetParam();
  HexViewState s;
  // Four complete rows of four bytes each are on screen, over ten rows of data.
  ConfigureMainWindow(s, 600, 5 + 4 * kLh + 5);  // four rows on screen
  s.SetRowBytes(4);
  const std::vector<uint8_t> data = Iota(40);
  s.LoadBytes(data.data(), 40);
  s.PlaceCaret(c.caret, c.high);
  // SelectAll before the move lets each case check whether an unshifted key clears the selection.
  s.SelectAll();
  s.KeyDown(c.key, false);
  EXPECT_EQ(s.Caret(), c.wantCaret);
  EXPECT_EQ(s.HighDigit(), c.wantHigh);
  EXPECT_EQ(s.HasSelection(), c.keepsSelection);
}

// Left and Right step one digit and stop at the ends. Up and Down move a row, clamped to byte 0's
// high digit and the last byte's low digit. The page keys move 12 bytes, three rows of four with
// four rows on screen. Tab and other keys leave the caret and the selection alone.
INSTANTIATE_TEST_SUITE_P(Keys, HexKeyMoveTest,
                         ::testing::Values(MoveCase{0, true, HexKey::kLeft, 0, true},
                                           MoveCase{0, false, HexKey::kLeft, 0, true},
                                           MoveCase{5, true, HexKey::kLeft, 4, false},
                                           MoveCase{39, false, HexKey::kRight, 39, false},
                                           MoveCase{39, true, HexKey::kRight, 39, false},
                                           MoveCase{5, false, HexKey::kRight, 6, true},
                                           MoveCase{17, false, HexKey::kHome, 0, true},
                                           MoveCase{17, true, HexKey::kEnd, 39, false},
                                           MoveCase{2, false, HexKey::kUp, 0, true},
                                           MoveCase{37, true, HexKey::kDown, 39, false},
                                           MoveCase{6, false, HexKey::kDown, 10, false},
                                           MoveCase{1, false, HexKey::kPageDown, 13, false},
                                           MoveCase{20, true, HexKey::kPageUp, 8, true},
                                           MoveCase{20, true, HexKey::kTab, 20, true, true},
                                           MoveCase{20, true, HexKey::kOther, 20, true, true}));

TEST(HexViewStateTest, ShiftSelectsFromAnchor) {
  HexViewState s;
  ConfigureMainWindow(s, 600, 200);
  const std::vector<uint8_t> data = Iota(32);
  s.LoadBytes(data.data(), 32);
  s.PlaceCaret(2, false);
  // Shift+Right from byte 2's low digit sets the anchor at 2, moves the caret to byte 3's high
  // digit and selects 2..3.
  s.KeyDown(HexKey::kRight, true);
  EXPECT_EQ(s.Anchor(), 2u);
  EXPECT_EQ(s.SelectionFirst(), 2u);
  EXPECT_EQ(s.SelectionLast(), 3u);
  EXPECT_EQ(s.Caret(), 3u);
  EXPECT_TRUE(s.HighDigit());

  // Shift+Home selects back to byte 0 from the anchor, and Shift+End then runs from the anchor to
  // the last byte.
  s.KeyDown(HexKey::kHome, true);
  EXPECT_EQ(s.SelectionFirst(), 0u);
  EXPECT_EQ(s.SelectionLast(), 2u);
  s.KeyDown(HexKey::kEnd, true);
  EXPECT_EQ(s.SelectionFirst(), 2u);
  EXPECT_EQ(s.SelectionLast(), 31u);
  // An unshifted move drops both the selection and the anchor.
  s.KeyDown(HexKey::kHome, false);
  EXPECT_FALSE(s.HasSelection());
  EXPECT_EQ(s.Anchor(), kNone);
}

TEST(HexViewStateTest, HitTest) {
  HexViewState s;
  ConfigureMainWindow(s, 600, 5 + 3 * kLh + 5);
  const std::vector<uint8_t> data = Iota(40);  // two full rows and 8 bytes
  s.LoadBytes(data.data(), 40);
  s.EnsureLayout();
  const HexLayout& l = s.Layout();
  const int32_t hexLeft = l.textArea.left + static_cast<int32_t>(l.hexX);
  const int32_t cw = kCw;
  const int32_t lh = kLh;
  // Three pixels into the second row, which starts at byte 16.
  const int32_t row1 = l.textArea.top + lh + 3;
  // Points off the hex digits clamp to a byte. The address column gives a row's first high digit
  // and a point above the text gives row 0. The character column and points past the data give the
  // last low digit of the row or of the data. In the fifth case, 45 characters reach byte 15's
  // high digit and 5 more pixels land in its right half.
  const struct {
    HexPoint point;
    HexHit want;
  } cases[] = {
      {{hexLeft + 1, row1}, {16, true}},              // left half of a high digit
      {{hexLeft + cw - 2, row1}, {16, false}},        // right half: next digit
      {{hexLeft + 2 * cw + 1, row1}, {16, false}},    // the space after byte 16
      {{hexLeft + 3 * cw + 1, row1}, {17, true}},     // next byte
      {{hexLeft - 30, row1}, {16, true}},             // address column
      {{hexLeft + 5 + 15 * 3 * cw, 0}, {15, false}},  // above the text, last column
      {{599, l.textArea.top + 1}, {15, false}},       // character column
      {{hexLeft + 9 * 3 * cw + 1, l.textArea.top + 2 * lh + 2}, {39, false}},  // past data
      {{hexLeft + 1, 10000}, {39, false}},                                     // far below
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.HitTest(c.point), c.want) << c.point.x << "," << c.point.y;
  }
}

TEST(HexClipboardTest, CopyText) {
  const std::vector<uint8_t> data = Iota(12);
  const std::span<const uint8_t> all(data);
  // The range 2..9 spans three rows, so its first line is padded with three characters for each
  // byte before it, six spaces for bytes 0 and 1. The shorter ranges start at the left and break
  // every rowBytes bytes counted from their first byte.
  const struct {
    uint32_t first, last, rowBytes;
    const char* text;
  } cases[] = {
      {2, 9, 4, "      02 03\n04 05 06 07\n08 09\n"},
      {2, 5, 4, "02 03 04 05\n"},
      {2, 6, 4, "02 03 04 05\n06\n"},  // one more than a row still starts at the left
      {1, 2, 16, "01 02\n"},
      {0, 11, 4, "00 01 02 03\n04 05 06 07\n08 09 0A 0B\n"},
      {10, 10, 4, "0A\n"},
  };
  for (const auto& c : cases) {
    // The subspan takes last - first + 1 bytes, so the range is inclusive.
    EXPECT_EQ(FormatCopyText(all.subspan(c.first, c.last - c.first + 1), c.first, c.rowBytes),
              c.text)
        << c.first << ".." << c.last;
  }
}

TEST(HexClipboardTest, BinaryDataBlock) {
  const uint8_t two[2] = {0x01, 0x02};
  // The count 2 as four bytes, low byte first, followed by the two bytes.
  EXPECT_EQ(BuildBinaryDataBlock(two), (std::vector<uint8_t>{2, 0, 0, 0, 1, 2}));
  const struct {
    std::vector<uint8_t> block;
    size_t want;
  } cases[] = {
      {{}, 0},
      {{5, 0, 0}, 0},                 // too short for a count
      {{0, 0, 0, 0, 9}, 0},           // count 0
      {{3, 0, 0, 0, 1, 2, 3, 4}, 3},  // extra bytes ignored
      {{10, 0, 0, 0, 1, 2}, 2},       // fewer bytes than the count says
      {{0xFF, 0xFF, 0xFF, 0xFF, 7}, 1},
  };
  // The payload is the counted bytes or as many as follow the count, whichever is fewer. A count
  // of 0xFFFFFFFF over one byte gives one.
  for (const auto& c : cases) EXPECT_EQ(BinaryDataPayload(c.block).size(), c.want);
}

TEST(HexViewStateTest, CopyNeedsSelection) {
  HexViewState s;
  ConfigureMainWindow(s, 600, 200);
  s.SetRowBytes(4);
  const std::vector<uint8_t> data = Iota(12);
  s.LoadBytes(data.data(), 12);
  EXPECT_FALSE(s.Copy().has_value());
  s.PlaceCaret(2, true);
  // With four bytes a row, two Shift+Down presses go from byte 2 to byte 10.
  s.KeyDown(HexKey::kDown, true);
  s.KeyDown(HexKey::kDown, true);
  s.KeyDown(HexKey::kLeft, true);  // from byte 10's high digit to byte 9's low one
  ASSERT_EQ(s.SelectionFirst(), 2u);
  ASSERT_EQ(s.SelectionLast(), 9u);
  const std::optional<HexCopyData> copy = s.Copy();
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->text, "      02 03\n04 05 06 07\n08 09\n");
  // Eight bytes are selected: the count 8, then bytes 2 through 9.
  EXPECT_EQ(copy->binaryData, (std::vector<uint8_t>{8, 0, 0, 0, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(HexViewStateTest, Paste) {
  HexViewState s;
  // Two rows on screen over four rows of data, so the largest top row is 2.
  ConfigureMainWindow(s, 600, 5 + 2 * kLh + 5);
  const std::vector<uint8_t> data(64, 0);
  s.LoadBytes(data.data(), 64);
  const std::vector<uint8_t> ten = Iota(10);
  const std::vector<uint8_t> block = BuildBinaryDataBlock(ten);

  s.PlaceCaret(61, true);
  // Of ten bytes pasted at offset 61 of 64, only bytes 61, 62 and 63 are written. Paste returns 3
  // and selects what it wrote, with the caret on the last byte's low digit.
  EXPECT_EQ(s.Paste(block), 3u);
  std::vector<uint8_t> out(64);
  ASSERT_EQ(s.ReadBytes(out.data(), 64), 64u);
  EXPECT_EQ(out[60], 0);
  EXPECT_EQ((std::vector<uint8_t>(out.begin() + 61, out.end())), (std::vector<uint8_t>{0, 1, 2}));
  EXPECT_EQ(s.SelectionFirst(), 61u);
  EXPECT_EQ(s.SelectionLast(), 63u);
  EXPECT_EQ(s.Caret(), 63u);
  EXPECT_FALSE(s.HighDigit());
  EXPECT_EQ(s.TopRow(), 2u);  // brought into view

  // The selection start is the target when there is a selection.
  s.KeyDown(HexKey::kHome, false);
  s.KeyDown(HexKey::kRight, true);
  s.KeyDown(HexKey::kRight, true);
  ASSERT_EQ(s.SelectionFirst(), 0u);
  const uint8_t lying[] = {200, 0, 0, 0, 0xAA, 0xBB};  // claims 200 bytes, carries 2
  // Only the two bytes actually present are written, to bytes 0 and 1, however many the count
  // claims.
  EXPECT_EQ(s.Paste(lying), 2u);
  ASSERT_EQ(s.ReadBytes(out.data(), 64), 64u);
  EXPECT_EQ(out[0], 0xAA);
  EXPECT_EQ(out[1], 0xBB);
  EXPECT_EQ(out[2], 0);
  EXPECT_EQ(s.Caret(), 1u);

  // An empty or unreadable block, or a read-only view, changes nothing.
  const Snapshot before = Take(s);
  const uint8_t empty[] = {0, 0, 0, 0};
  const uint8_t stub[] = {1, 0};
  EXPECT_EQ(s.Paste(empty), 0u);
  EXPECT_EQ(s.Paste(stub), 0u);
  s.SetReadOnly(true);
  // A read-only view refuses even a valid block.
  EXPECT_EQ(s.Paste(block), 0u);
  EXPECT_EQ(Take(s), before);
}

TEST(HexViewStateTest, Wheel) {
  HexViewState s;
  ConfigureMainWindow(s, 600, 5 + 4 * kLh + 5);
  const std::vector<uint8_t> data(16 * 20, 0);
  s.LoadBytes(data.data(), static_cast<uint32_t>(data.size()));
  // A notch of 120 scrolls one row and -360 scrolls three, while the -60 and 60 steps leave the
  // top row where it was and -239 moves one row. The large deltas clamp to 0 and to 16, the last
  // top row for 20 rows with 4 on screen.
  const struct {
    int32_t delta;
    uint32_t wantTop;
  } steps[] = {{-120, 1}, {-60, 1},  {-360, 4}, {120, 3},
               {60, 3},   {-239, 4}, {1200, 0}, {-12000, 16}};
  for (const auto& step : steps) {
    s.Wheel(step.delta);
    EXPECT_EQ(s.TopRow(), step.wantTop) << step.delta;
  }
}

TEST(HexViewStateTest, ScrollIntoViewVertically) {
  HexViewState s;
  ConfigureMainWindow(s, 600, 5 + 4 * kLh + 5);
  const std::vector<uint8_t> data(16 * 20, 0);
  s.LoadBytes(data.data(), static_cast<uint32_t>(data.size()));
  const struct {
    uint32_t top, first, last, wantTop;
  } cases[] = {
      {0, 10, 20, 0},     // already in view
      {0, 64, 64, 0},     // the first byte past the complete rows does not scroll
      {0, 65, 65, 1},     // one past that does
      {0, 200, 210, 10},  // far below: last row at the bottom
      {10, 16, 16, 1},    // above: to the top
      {0, 0, 319, 0},     // a range longer than a page that covers the view
      {5, 100, 300, 6},   // longer than a page, starting below the view
      {5, 0, 40, 0},      // longer than a page, ending above the view
      {0, 319, 319, 16},  // clamped to the largest top row
  };
  for (const auto& c : cases) {
    // Each case starts from its own top row, with four complete rows of 16 bytes on screen. For
    // example, bytes 200..210 lie on rows 12 and 13, so putting row 13 at the bottom gives top row
    // 10.
    s.SetTopRow(c.top);
    s.ScrollIntoView(c.first, c.last);
    EXPECT_EQ(s.TopRow(), c.wantTop) << c.first << ".." << c.last;
  }
}

TEST(HexViewStateTest, ScrollIntoViewHorizontally) {
  HexViewState s;
  // 200 pixels of text width: address, 16 hex bytes and characters are 562 wide.
  ConfigureMainWindow(s, 210, 200);
  const std::vector<uint8_t> data(64, 0);
  s.LoadBytes(data.data(), 64);
  s.EnsureLayout();
  const HexLayout& l = s.Layout();
  ASSERT_EQ(l.textArea.Width(), 200);
  // The content is 53 + 381 + 128 = 562 pixels wide against 200 pixels of view.
  ASSERT_EQ(l.maxOffset, 562u - 200u);

  // Byte 15's second digit ends at 5 + 53 + 47*8 = 434; past the right edge of 205.
  s.ScrollIntoView(15, 15);
  // The offset is the overshoot 434 - 205 plus 5 more pixels, 234 in all.
  EXPECT_EQ(s.HorizontalOffset(), 434u - 205u + 5u);
  // Byte 0 starts left of the view now: scrolled back so that it starts at the left edge.
  s.ScrollIntoView(0, 0);
  // Byte 0 starts 53 pixels into the content, just after the address column.
  EXPECT_EQ(s.HorizontalOffset(), 53u);
  s.ScrollIntoView(16, 16);  // same column as byte 0: nothing to do
  EXPECT_EQ(s.HorizontalOffset(), 53u);
  // Offsets clamp to the range 0..maxOffset.
  s.SetHorizontalOffset(-40);
  EXPECT_EQ(s.HorizontalOffset(), 0u);
  s.SetHorizontalOffset(100000);
  EXPECT_EQ(s.HorizontalOffset(), l.maxOffset);
}

TEST(HexViewStateTest, DragSelectsAndAutoScrolls) {
  HexViewState s;
  ConfigureMainWindow(s, 600, 5 + 4 * kLh + 5);
  const std::vector<uint8_t> data(16 * 20, 0);
  s.LoadBytes(data.data(), static_cast<uint32_t>(data.size()));
  s.EnsureLayout();
  const HexPoint down = DigitPoint(s, 1, 2, true);
  // Row 1, byte 2 is offset 18, and the press puts both the caret and the anchor there.
  s.ButtonDown(down, 4, 4);
  EXPECT_EQ(s.Caret(), 18u);
  EXPECT_EQ(s.Anchor(), 18u);
  s.MouseMove({down.x + 1, down.y}, true);  // inside the no-drag zone
  EXPECT_FALSE(s.HasSelection());
  // Dragging to byte 36's low digit on row 2 selects 18..36 without scrolling.
  s.MouseMove(DigitPoint(s, 2, 4, false), true);
  EXPECT_EQ(s.SelectionFirst(), 18u);
  EXPECT_EQ(s.SelectionLast(), 36u);
  EXPECT_FALSE(s.AutoScrollActive());

  // 31 pixels below the text area: one tick between steps.
  const int32_t below = s.Layout().textArea.bottom + 30;
  s.MouseMove({down.x, below}, true);
  ASSERT_TRUE(s.AutoScrollActive());
  EXPECT_EQ(s.AutoScrollDirection(), 1);
  // The interval shrinks the further the pointer is outside the text: 31 pixels below gives 1, and
  // one pixel above gives 7.
  EXPECT_EQ(s.AutoScrollInterval(), 1);
  // The first tick only counts down, and the second scrolls one row.
  EXPECT_FALSE(s.AutoScrollTick());  // countdown
  EXPECT_TRUE(s.AutoScrollTick());
  EXPECT_EQ(s.TopRow(), 1u);
  EXPECT_EQ(s.SelectionFirst(), 18u);
  // The pointer is clamped to one row past the visible ones.
  EXPECT_EQ(s.SelectionLast(), (1u + 4u) * 16u + 2u);
  s.MouseMove({down.x, s.Layout().textArea.top - 1}, true);  // right above: slowest
  EXPECT_EQ(s.AutoScrollDirection(), -1);
  EXPECT_EQ(s.AutoScrollInterval(), 7);
  // Moving back inside the text area stops auto-scrolling.
  s.MouseMove(DigitPoint(s, 0, 0, true), true);
  EXPECT_FALSE(s.AutoScrollActive());
  s.ButtonUp();
  EXPECT_EQ(s.Anchor(), 18u);  // a later Shift+arrow extends from the click

  // A new click hides the selection.
  s.ButtonDown(DigitPoint(s, 0, 3, false), 4, 4);
  EXPECT_FALSE(s.HasSelection());
}

TEST(HexViewStateTest, DoubleClickSelectsByteOrMark) {
  HexViewState s;
  ConfigureMainWindow(s, 600, 200);
  const std::vector<uint8_t> data(40, 0);
  s.LoadBytes(data.data(), 40);
  s.SetMarkRange(4, 6);
  s.EnsureLayout();
  // A double click inside the mark selects the whole mark, 4..6. Outside it, a double click
  // selects only the byte under the pointer.
  s.DoubleClick(DigitPoint(s, 0, 5, true));
  EXPECT_EQ(s.SelectionFirst(), 4u);
  EXPECT_EQ(s.SelectionLast(), 6u);
  s.DoubleClick(DigitPoint(s, 0, 9, false));
  EXPECT_EQ(s.SelectionFirst(), 9u);
  EXPECT_EQ(s.SelectionLast(), 9u);
  // A mark reaching past the data selects only what exists.
  s.SetMarkRange(30, 1000);
  s.DoubleClick(DigitPoint(s, 2, 0, true));
  EXPECT_EQ(s.SelectionFirst(), 30u);
  EXPECT_EQ(s.SelectionLast(), 39u);
}

TEST(HexViewStateTest, MarkShape) {
  HexViewState s;
  s.SetMetrics(kCw, kLh);
  s.SetClientSize(600, 5 + 4 * kLh + 5);
  s.SetRowBytes(4);
  const std::vector<uint8_t> data(40, 0);
  s.LoadBytes(data.data(), 40);
  s.EnsureLayout();
  const int32_t L = 5;  // no address column
  const int32_t T = 5;
  // R is the right edge of the last digit, since a row of four bytes is 4 * 3 - 1 = 11 characters
  // wide.
  const int32_t R = L + 11 * static_cast<int32_t>(kCw);
  const int32_t cw = kCw;
  const int32_t lh = kLh;
  // Each outline starts at the lower left of its first row's part and runs clockwise. A single
  // byte spans from just left of its high digit to just right of its low digit, and a full row is
  // a plain rectangle. A range over two partial rows needs eight corners, and rows past the view
  // give no outline.
  const struct {
    uint32_t first, last;
    std::vector<HexPoint> want;
  } cases[] = {
      {1,
       1,
       {{L + 3 * cw - 2, T + lh},
        {L + 3 * cw - 2, T},
        {L + 5 * cw + 2, T},
        {L + 5 * cw + 2, T + lh}}},
      {4,
       7,
       {{L - 2, T + 2 * lh},
        {L - 2, T + lh},
        {L + 11 * cw + 2, T + lh},
        {L + 11 * cw + 2, T + 2 * lh}}},
      {2,
       5,
       {{L + 6 * cw - 2, T + lh},
        {L + 6 * cw - 2, T},
        {R + 1, T},
        {R + 1, T + lh},
        {L + 5 * cw + 2, T + lh},
        {L + 5 * cw + 2, T + 2 * lh},
        {L - 2, T + 2 * lh},
        {L - 2, T + lh}}},
      {2,
       7,
       {{L + 6 * cw - 2, T + lh},
        {L + 6 * cw - 2, T},
        {R + 1, T},
        {R + 1, T + 2 * lh},
        {L - 2, T + 2 * lh},
        {L - 2, T + lh}}},
      {100, 100, {}},  // below the view
  };
  for (const auto& c : cases) {
    s.SetMarkRange(c.first, c.last);
    EXPECT_EQ(s.MarkShape(), c.want) << c.first << ".." << c.last;
  }
  // Scrolled so that the mark starts above the view: the shape starts above the text top.
  s.SetTopRow(3);
  s.SetMarkRange(2, 13);
  const std::vector<HexPoint> cut = s.MarkShape();
  ASSERT_FALSE(cut.empty());
  EXPECT_EQ(cut.front(), (HexPoint{L - 2, T - 1}));
  s.SetMarkRange(0, 3);
  // A mark lying wholly above the view has no outline.
  EXPECT_TRUE(s.MarkShape().empty());
}

TEST(HexViewStateTest, CaretBox) {
  HexViewState s;
  ConfigureMainWindow(s, 600, 5 + 3 * kLh + 5 + 6);  // a partial fourth row of 6 pixels
  const std::vector<uint8_t> data(16 * 10, 0);
  s.LoadBytes(data.data(), static_cast<uint32_t>(data.size()));
  s.PlaceCaret(17, false);
  EXPECT_FALSE(s.CaretBox().has_value());  // not focused
  s.SetFocused(true);
  const int32_t cw = kCw;
  const int32_t lh = kLh;
  const int32_t hexLeft = 5 + 6 * cw + 5;
  // Byte 17 is on row 1, column 1, so its low digit is 3 * 1 + 1 = 4 characters into the hex
  // column. The box starts one pixel below the row's top and ends at the row's bottom.
  EXPECT_EQ(s.CaretBox(), (HexRect{hexLeft + 4 * cw, 5 + lh + 1, hexLeft + 5 * cw, 5 + 2 * lh}));
  s.PlaceCaret(48, true);  // on the partial row: cut to its height
  EXPECT_EQ(s.CaretBox(), (HexRect{hexLeft, 5 + 3 * lh + 1, hexLeft + cw, 5 + 3 * lh + 6}));
  s.PlaceCaret(64, true);  // below the view
  EXPECT_FALSE(s.CaretBox().has_value());
}

}  // namespace
}  // namespace tolvarex::app
