#pragma once
// Geometry of a hex view: where the address, hex and character columns sit and how many rows
// fit, computed from the font metrics and client size it is given. No window system involved.
#include <cstdint>

namespace tolvarex::app {

// Most bytes a row holds; wider configurations are clamped to it.
inline constexpr uint32_t kMaxRowBytes = 341;
// Enough for any 64-bit address; wider requests are clamped.
inline constexpr uint32_t kMaxAddressDigits = 16;
// Space between the client edge and the text area, and between two columns.
inline constexpr int32_t kTextMargin = 5;
inline constexpr int32_t kColumnGap = 5;

// Right and bottom are exclusive.
struct HexRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  [[nodiscard]] int32_t Width() const { return right - left; }
  [[nodiscard]] int32_t Height() const { return bottom - top; }
  [[nodiscard]] bool Contains(int32_t x, int32_t y) const {
    return x >= left && x < right && y >= top && y < bottom;
  }
  friend bool operator==(const HexRect&, const HexRect&) = default;
};

struct HexLayoutInput {
  uint32_t charWidth = 0;   // 0 is taken as 1
  uint32_t lineHeight = 0;  // 0 is taken as 1
  int32_t clientWidth = 0;
  int32_t clientHeight = 0;
  uint32_t configuredRowBytes = 16;  // 0 is taken as 1, above kMaxRowBytes as kMaxRowBytes
  uint32_t addressDigits = 8;        // above kMaxAddressDigits as kMaxAddressDigits
  bool showAddress = false;
  bool showChars = false;
  uint32_t length = 0;
};

struct HexLayout {
  uint32_t completeRows = 0;   // rows wholly inside the text area
  uint32_t lastRowHeight = 0;  // visible height of the last visible row
  uint32_t visibleRows = 0;    // complete rows plus a partial one
  uint32_t lineHeight = 1;
  uint32_t charWidth = 1;
  uint32_t rowBytes = 1;
  uint32_t addressDigits = 0;
  uint32_t hexX = 0;  // from the text area's left edge, before scrolling
  uint32_t hexWidth = 0;
  uint32_t charX = 0;  // 0 when the character column is hidden
  uint32_t charColumnWidth = 0;
  uint32_t addressWidth = 0;  // 0 when the address column is hidden
  uint32_t totalWidth = 0;    // of all columns, from the text area's left edge
  uint32_t maxTopRow = 0;
  uint32_t maxOffset = 0;  // largest horizontal offset in pixels
  HexRect textArea;        // never inverted, even in a client smaller than the margins
};

[[nodiscard]] HexLayout ComputeHexLayout(const HexLayoutInput& in);

}  // namespace tolvarex::app
