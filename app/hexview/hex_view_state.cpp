/*
 * Holds a hex view's bytes, caret, selection, mark and scroll position without any window system.
 * It turns keys, typed characters, mouse input, timer ticks and clipboard data into changes of
 * that state. Setters that affect geometry only mark the layout stale. EnsureLayout recomputes it
 * through ComputeHexLayout and clamps topRow_ and offset_, and methods that read geometry call it
 * first. A selection grows from anchor_ through ExtendSelectionTo, and kNone in the anchor,
 * selection or mark fields means unset.
 */
#include "hex_view_state.h"

#include <algorithm>
#include <cstring>

#include "hex_clipboard.h"

namespace tolvarex::app {

namespace {

// Moves far enough to reach either end of any block a 32-bit length allows.
constexpr int64_t kToEnd = int64_t{1} << 32;
// Both reach past either end of any block of up to 2^32 - 1 bytes, so MoveCaret clamps them to the
// first or last byte.
constexpr int64_t kToStart = -(int64_t{1} << 32);
// The caret may show this far left and right of the text area, like everything drawn.
constexpr int32_t kClipWiden = 2;

}  // namespace

void HexViewState::LoadBytes(const uint8_t* bytes, uint32_t length) {
  // Loading resets the anchor, drag, selection, mark and auto-scroll, so nothing keeps pointing
  // into the previous block.
  anchor_ = kNone;
  dragEnd_ = kNone;
  ClearSelection();
  markFirst_ = kNone;
  markLast_ = kNone;
  StopAutoScroll();
  // A null pointer or zero length leaves the state empty and frees its storage.
  if (bytes != nullptr && length > 0) {
    bytes_.assign(bytes, bytes + length);
  } else {
    bytes_.clear();
    bytes_.shrink_to_fit();
  }
  layoutStale_ = true;
  PlaceCaret(0, true);
}

// Copies at most capacity bytes but returns the full length, so a call with a null destination
// finds the size to allocate.
uint32_t HexViewState::ReadBytes(uint8_t* destination, uint32_t capacity) const {
  if (bytes_.empty()) return 0;
  if (destination != nullptr) {
    std::memcpy(destination, bytes_.data(), std::min<size_t>(capacity, bytes_.size()));
  }
  return Length();
}

bool HexViewState::SetRowBytes(uint32_t count) {
  // Zero is stored as given; ComputeHexLayout treats it as 1. The return is false only when count
  // was above kMaxRowBytes.
  const uint32_t clamped = std::min(count, kMaxRowBytes);
  if (clamped != configuredRowBytes_) {
    configuredRowBytes_ = clamped;
    layoutStale_ = true;
    // Placing the caret at its own position runs the stale layout right away, since PlaceCaret
    // calls EnsureLayout when there are bytes.
    PlaceCaret(caret_, highDigit_);
  }
  return clamped == count;
}

void HexViewState::SetAddressDigits(uint32_t count) {
  addressDigits_ = std::min(count, kMaxAddressDigits);
  layoutStale_ = true;
  PlaceCaret(caret_, highDigit_);
}

void HexViewState::ShowAddressColumn(bool shown) {
  if (shown == showAddress_) return;
  showAddress_ = shown;
  layoutStale_ = true;
  PlaceCaret(caret_, highDigit_);
}

void HexViewState::ShowCharColumn(bool shown) {
  if (shown == showChars_) return;
  showChars_ = shown;
  layoutStale_ = true;
  PlaceCaret(caret_, highDigit_);
}

void HexViewState::SetMetrics(uint32_t charWidth, uint32_t lineHeight) {
  charWidth_ = std::max<uint32_t>(charWidth, 1);
  lineHeight_ = std::max<uint32_t>(lineHeight, 1);
  layoutStale_ = true;
}

// An unchanged size returns early, so repeated resize events do not force a relayout.
void HexViewState::SetClientSize(int32_t width, int32_t height) {
  if (width == clientWidth_ && height == clientHeight_) return;
  clientWidth_ = width;
  clientHeight_ = height;
  layoutStale_ = true;
}

void HexViewState::EnsureLayout() {
  if (layoutStale_) Relayout();
}

// The clamps are needed because less data or a larger client can lower maxTopRow and maxOffset
// below the current position.
void HexViewState::Relayout() {
  layoutStale_ = false;
  HexLayoutInput in;
  in.charWidth = charWidth_;
  in.lineHeight = lineHeight_;
  in.clientWidth = clientWidth_;
  in.clientHeight = clientHeight_;
  in.configuredRowBytes = configuredRowBytes_;
  in.addressDigits = addressDigits_;
  in.showAddress = showAddress_;
  in.showChars = showChars_;
  in.length = Length();
  layout_ = ComputeHexLayout(in);
  topRow_ = std::min(topRow_, layout_.maxTopRow);
  offset_ = std::min(offset_, layout_.maxOffset);
}

// Neither order nor range is checked; MarkShape returns no points when first is greater than last.
void HexViewState::SetMarkRange(uint32_t first, uint32_t last) {
  markFirst_ = first;
  markLast_ = last;
}

// Builds the mark's outline over the hex column as a closed polygon in client pixels. s and e are
// positions relative to the first shown byte, with e one past the mark's last byte. Rows and
// columns come from dividing them by rowBytes.
std::vector<HexPoint> HexViewState::MarkShape() const {
  std::vector<HexPoint> points;
  if (!HasMark() || markFirst_ > markLast_) return points;
  const HexLayout& l = layout_;
  const int64_t rb = l.rowBytes;
  const int64_t cw = l.charWidth;
  const int64_t lh = l.lineHeight;
  const int64_t left = static_cast<int64_t>(l.textArea.left) + l.hexX - offset_;
  const int64_t top = l.textArea.top;
  const int64_t right = left + (3 * rb - 1) * cw;
  const int64_t shown = static_cast<int64_t>(topRow_) * rb;

  const int64_t s = static_cast<int64_t>(markFirst_) - shown;
  const int64_t e = static_cast<int64_t>(markLast_) - shown + 1;
  // No points when the mark ends above the shown rows or starts below the visible ones.
  if (e <= 0 || s >= static_cast<int64_t>(l.visibleRows) * rb) return points;

  // Division truncates toward zero, so a start above the view gives a negative column. With 16 per
  // row, s = -5 gives row 0, column -5, which the code below turns into row -1, column 11.
  int64_t startRow = s / rb;
  int64_t startCol = s % rb;
  int64_t endRow = e / rb;
  int64_t endCol = e % rb;
  // A mark ending exactly at the end of its start row: bytes 4 to 15 of a row give e = 16. The end
  // then moves to column rb of the start row, so the outline is a single rectangle.
  if (endRow == startRow + 1 && endCol == 0) {
    endRow = startRow;
    endCol = rb;
  }
  auto add = [&points](int64_t x, int64_t y) {
    points.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
  };
  // A start two or more rows above the view becomes one point just above the text area's top-left,
  // and the outline runs on from there.
  if (startRow < -1) {
    add(left - 2, top - 1);
  } else {
    if (startCol < 0) {
      if (startRow == 0) {
        startCol += rb;
        startRow = -1;
      }
      startCol = std::max<int64_t>(startCol, 0);
    }
    const int64_t x = left + 3 * startCol * cw - 2;
    add(x, top + (startRow + 1) * lh);
    add(x, top + startRow * lh);
  }
  // Two pixels right of the low digit of byte endCol - 1.
  const int64_t endX = left + (3 * endCol - 1) * cw + 2;
  if (endRow == startRow) {
    add(endX, top + endRow * lh);
    add(endX, top + (endRow + 1) * lh);
    return points;
  }
  // A mark over several rows goes along the start row's top to the right edge and down to the end
  // row. It goes over to the end column and down, then left, then back up to the first point.
  // Example: 16 per row, 8 px digits and 16 px lines, with view bytes 20 to 40. That gives eight
  // points, the start edge at left + 94 and the end edge at left + 210.
  add(right + 1, points.back().y);
  add(right + 1, top + endRow * lh);
  if (endCol > 0) {
    add(endX, top + endRow * lh);
    add(endX, top + (endRow + 1) * lh);
  }
  add(left - 2, points.back().y);
  add(left - 2, points.front().y);
  return points;
}

// Clamps to the last byte and keeps highDigit as given; with no bytes it stores the position and
// runs no layout.
void HexViewState::PlaceCaret(uint32_t position, bool highDigit) {
  if (!bytes_.empty()) position = std::min(position, Length() - 1);
  caret_ = position;
  highDigit_ = highDigit;
  if (bytes_.empty()) return;
  EnsureLayout();
}

// Null when there are no bytes, when unfocused, or when the caret is outside the shown rows or the
// widened clip.
std::optional<HexRect> HexViewState::CaretBox() const {
  if (bytes_.empty() || !focused_) return std::nullopt;
  const HexLayout& l = layout_;
  const uint64_t shown = static_cast<uint64_t>(topRow_) * l.rowBytes;
  if (caret_ < shown || caret_ >= shown + static_cast<uint64_t>(l.visibleRows) * l.rowBytes) {
    return std::nullopt;
  }
  const auto r = static_cast<uint32_t>(caret_ - shown);
  const uint32_t row = r / l.rowBytes;
  const uint32_t column = r % l.rowBytes;
  // The last visible row can be cut off by the text area's bottom, so the caret there is only as
  // tall as the part that shows.
  const uint32_t height = row + 1 == l.visibleRows ? l.lastRowHeight : l.lineHeight;
  // The low digit sits one character right of the high digit: the low digit of column 2 at 8 px is
  // 7 * 8 = 56 px past the hex column's start.
  int64_t x = static_cast<int64_t>(l.textArea.left) + l.hexX - offset_ +
              (3 * static_cast<int64_t>(column) + (highDigit_ ? 0 : 1)) * l.charWidth;
  const int64_t y = static_cast<int64_t>(l.textArea.top) + int64_t{row} * l.lineHeight + 1;
  int64_t width = l.charWidth;
  const int64_t clipLeft = l.textArea.left - kClipWiden;
  const int64_t clipRight = l.textArea.right + kClipWiden;
  if (x + width <= clipLeft || x > l.textArea.right) return std::nullopt;
  // The box is cut to the widened clip on both sides and dropped when no width is left or the row
  // is under 2 px tall.
  if (x < clipLeft) {
    width += x - clipLeft;
    x = clipLeft;
  }
  if (x + width > clipRight) width = clipRight - x;
  if (height < 2 || width <= 0) return std::nullopt;
  // Covers one pixel below the row top to one pixel before its bottom, the same band the selection
  // fill uses.
  return HexRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + width),
                 static_cast<int32_t>(y + height - 1)};
}

void HexViewState::SetTopRow(uint32_t row) {
  EnsureLayout();
  topRow_ = std::min(row, layout_.maxTopRow);
}

void HexViewState::SetHorizontalOffset(int64_t offset) {
  EnsureLayout();
  offset_ = static_cast<uint32_t>(std::clamp<int64_t>(offset, 0, layout_.maxOffset));
}

void HexViewState::Wheel(int32_t delta) {
  if (bytes_.empty()) return;
  // Each 120 units of wheel delta is one row, and a positive delta scrolls up. Remainders are
  // dropped: -240 moves down 2 rows and 60 moves nothing.
  const int64_t rows = delta / -120;
  SetTopRow(static_cast<uint32_t>(std::max<int64_t>(int64_t{topRow_} + rows, 0)));
}

// A range at least as large as the page is left alone if it covers the whole page. Otherwise the
// page is aligned to its start or its end. A smaller range scrolls so first lands in the top row
// or last in the bottom complete row. Horizontally, offset_ moves so the range's digits come into
// the text area, clamped to maxOffset.
void HexViewState::ScrollIntoView(uint32_t first, uint32_t last) {
  EnsureLayout();
  const HexLayout& l = layout_;
  const uint32_t rb = l.rowBytes;
  const uint32_t shown = topRow_ * rb;
  const uint32_t page = l.completeRows * rb;
  const uint32_t past = shown + page;

  if (!(first <= shown && last >= past)) {
    std::optional<uint32_t> newTop;
    if (last - first > page) {
      if (shown < first) {
        newTop = first / rb;
      } else if (past > last) {
        newTop = (last + rb - page) / rb;
      }
    } else if (shown > first) {
      newTop = first / rb;
    } else if (past < last) {
      // Example: 16 per row, 10 complete rows and top row 0, with last = 200. That gives (200 + 16
      // - 160) / 16 = 3, putting byte 200 in the bottom complete row.
      newTop = (last + rb - page) / rb;
    }
    if (newTop) topRow_ = std::min(*newTop, l.maxTopRow);
  }

  const int64_t base = static_cast<int64_t>(l.textArea.left) + l.hexX - offset_;
  int64_t x1 = base + 3 * int64_t{first % rb} * l.charWidth;
  int64_t x2 = base + (3 * int64_t{last % rb} + 2) * l.charWidth;
  // Columns come from first % rb and last % rb, so in a range over several rows last's column can
  // be left of first's.
  if (x1 > x2) std::swap(x1, x2);
  const int64_t textLeft = l.textArea.left;
  const int64_t textRight = l.textArea.right;
  const int64_t maxOffset = l.maxOffset;
  if (x1 <= textLeft) {
    if (x2 < textRight && x1 < textLeft) {
      offset_ = static_cast<uint32_t>(
          std::clamp<int64_t>(int64_t{offset_} - (textLeft - x1), 0, maxOffset));
    }
  } else if (x2 >= textRight) {
    offset_ = static_cast<uint32_t>(
        std::clamp<int64_t>(int64_t{offset_} + (x2 - textRight) + textLeft, 0, maxOffset));
  }
}

void HexViewState::ClearSelection() {
  selFirst_ = kNone;
  selLast_ = kNone;
}

// The selection is the span between anchor_ and the caret in either order; every caller checks
// that anchor_ is set first.
void HexViewState::ExtendSelectionTo(uint32_t caret) {
  dragEnd_ = caret;
  selFirst_ = std::min(anchor_, caret);
  selLast_ = std::max(anchor_, caret);
}

// Moving past the end lands on the last byte's low digit, and before the start on byte 0's high
// digit. Without shift the anchor and selection are dropped. With shift and an anchor, the
// selection extends to the new position.
void HexViewState::MoveCaret(int64_t delta, bool highDigit, bool shift) {
  if (bytes_.empty()) return;
  if (!shift) {
    anchor_ = kNone;
    dragEnd_ = kNone;
    ClearSelection();
  }
  int64_t target = int64_t{caret_} + delta;
  if (delta > 0 && target >= int64_t{Length()}) {
    target = Length() - 1;
    highDigit = false;
  }
  if (delta < 0 && -delta > int64_t{caret_}) {
    target = 0;
    highDigit = true;
  }
  const auto position = static_cast<uint32_t>(target);
  if (shift && anchor_ != kNone) ExtendSelectionTo(position);
  ScrollIntoView(position, position);
  PlaceCaret(position, highDigit);
}

void HexViewState::KeyDown(HexKey key, bool shift) {
  if (bytes_.empty()) return;
  // Shift with no anchor starts a selection at the caret before it moves.
  if (shift && anchor_ == kNone) anchor_ = caret_;
  EnsureLayout();
  const int64_t rowBytes = layout_.rowBytes;
  // A page is one row less than the visible rows, so a row of context stays in view: 10 visible
  // rows of 16 bytes move 144 bytes.
  const int64_t page = std::max<int64_t>(int64_t{layout_.visibleRows} - 1, 0) * rowBytes;
  switch (key) {
    case HexKey::kPageUp:
      MoveCaret(-page, highDigit_, shift);
      break;
    case HexKey::kPageDown:
      MoveCaret(page, highDigit_, shift);
      break;
    case HexKey::kEnd:
      MoveCaret(kToEnd, false, shift);
      break;
    case HexKey::kHome:
      MoveCaret(kToStart, true, shift);
      break;
    case HexKey::kLeft:
      // Left from a low digit stays on the byte and moves to its high digit, and from a high digit
      // it goes to the previous byte's low digit. Right does the opposite.
      MoveCaret(highDigit_ ? -1 : 0, !highDigit_, shift);
      break;
    case HexKey::kRight:
      MoveCaret(highDigit_ ? 0 : 1, !highDigit_, shift);
      break;
    case HexKey::kUp:
      MoveCaret(-rowBytes, highDigit_, shift);
      break;
    case HexKey::kDown:
      MoveCaret(rowBytes, highDigit_, shift);
      break;
    case HexKey::kTab:
    case HexKey::kOther:
      break;
  }
}

bool HexViewState::Char(uint32_t code, bool shift) {
  // Only hex digits edit. Any other code, an empty view or a read-only state returns false and
  // changes nothing.
  if (code >= 256 || bytes_.empty() || readOnly_) return false;
  uint8_t value = 0;
  if (code >= '0' && code <= '9') {
    value = static_cast<uint8_t>(code - '0');
  } else if (code >= 'a' && code <= 'f') {
    value = static_cast<uint8_t>(code - 'a' + 10);
  } else if (code >= 'A' && code <= 'F') {
    value = static_cast<uint8_t>(code - 'A' + 10);
  } else {
    return false;
  }
  uint8_t& byte = bytes_[caret_];
  // Typing the high digit keeps the low nibble and moves to the same byte's low digit: 0x3C with
  // '7' gives 0x7C. After the low digit the caret goes to the next byte's high digit, or stays on
  // the last byte's low digit at the end.
  if (highDigit_) {
    byte = static_cast<uint8_t>((byte & 0x0F) | (value << 4));
    MoveCaret(0, false, shift);
  } else {
    byte = static_cast<uint8_t>((byte & 0xF0) | value);
    MoveCaret(1, true, shift);
  }
  return true;
}

// Half a character is added, so a point in a character's right half counts as the next column. x
// and y are clamped into the hex column and the visible rows, so outside points pick the nearest
// byte. With 8 px characters, 21 px into the hex column gives 25 / 8 = column 3, the high digit of
// byte 1. Past the data the result is the last byte's low digit, or byte 0 when empty.
HexHit HexViewState::HitTest(HexPoint point) const {
  const HexLayout& l = layout_;
  const int64_t cw = l.charWidth;
  const int64_t lh = l.lineHeight;
  int64_t x = int64_t{point.x} + offset_ + cw / 2 - kTextMargin;
  int64_t y = int64_t{point.y} - l.textArea.top;
  y = std::clamp<int64_t>(y, 0, lh * l.visibleRows);
  x = std::clamp<int64_t>(x, l.hexX, int64_t{l.hexX} + l.hexWidth - kColumnGap) - l.hexX;
  const int64_t row = y / lh;
  const int64_t column = x / cw;
  HexHit hit;
  hit.highDigit = column % 3 == 0;
  const int64_t byte = (int64_t{topRow_} + row) * l.rowBytes + column / 3;
  if (byte >= int64_t{Length()}) {
    hit.byte = Length() > 0 ? Length() - 1 : 0;
    hit.highDigit = false;
  } else {
    hit.byte = static_cast<uint32_t>(byte);
  }
  return hit;
}

void HexViewState::ButtonDown(HexPoint point, int32_t dragCx, int32_t dragCy) {
  if (bytes_.empty()) return;
  EnsureLayout();
  const HexHit hit = HitTest(point);
  PlaceCaret(hit.byte, hit.highDigit);
  // A dragCx by dragCy box centred on the press, with the odd pixel on the right and bottom: 5 by
  // 5 around (100, 50) spans 98 to 103 and 48 to 53.
  dragThreshold_ = {point.x - dragCx / 2, point.y - dragCy / 2, point.x + dragCx / 2 + dragCx % 2,
                    point.y + dragCy / 2 + dragCy % 2};
  // The anchor goes to the new caret, and the selection is only built once the pointer leaves the
  // threshold box.
  selFirst_ = kNone;
  dragEnd_ = kNone;
  anchor_ = caret_;
}

void HexViewState::MouseMove(HexPoint point, bool leftButtonDown) {
  if (!leftButtonDown || bytes_.empty() || anchor_ == kNone) return;
  if (dragThreshold_.Contains(point.x, point.y)) return;
  // Once the pointer has left the no-drag zone, every later move counts.
  dragThreshold_ = {-1, -1, -1, -1};
  EnsureLayout();
  const HexRect& text = layout_.textArea;
  // Above or below the text area, auto-scroll runs toward the pointer and gets faster with
  // distance.
  if (!text.Contains(point.x, point.y)) {
    auto interval = [](int32_t d) {
      // Ticks between steps: 7 near the edge, one fewer per 5 px of d, and never under 1; d = 12
      // gives 7 - 2 = 5.
      return static_cast<uint16_t>(7 - std::min<int32_t>(std::max(d, 0) / 5, 6));
    };
    if (point.y < text.top) {
      StartAutoScroll(point, interval(text.top - point.y + 1), -1);
    } else if (point.y >= text.bottom) {
      StartAutoScroll(point, interval(point.y - text.bottom + 1), +1);
    }
    // Recorded in every outside case, including left and right, so a running auto-scroll keeps
    // following the pointer.
    autoScrollPoint_ = point;
  } else {
    StopAutoScroll();
  }
  const HexHit hit = HitTest(point);
  PlaceCaret(hit.byte, hit.highDigit);
  ExtendSelectionTo(caret_);
}

void HexViewState::ButtonUp() { StopAutoScroll(); }

void HexViewState::DoubleClick(HexPoint point) {
  if (bytes_.empty()) return;
  EnsureLayout();
  const HexHit hit = HitTest(point);
  PlaceCaret(hit.byte, hit.highDigit);
  // Inside the mark, a double-click selects the whole mark, capped at the last byte; anywhere else
  // it selects the one byte.
  if (HasMark() && markFirst_ <= caret_ && caret_ <= markLast_) {
    selFirst_ = markFirst_;
    selLast_ = std::min(markLast_, Length() - 1);
  } else {
    selFirst_ = caret_;
    selLast_ = caret_;
  }
}

void HexViewState::StartAutoScroll(HexPoint point, uint16_t interval, int32_t direction) {
  if (bytes_.empty()) return;
  autoScrollPoint_ = point;
  autoScrollInterval_ = interval;
  autoScrollDirection_ = direction;
  // A running auto-scroll keeps its countdown, so pointer moves do not delay the next step; only
  // the interval and direction change.
  if (!autoScrollActive_) {
    autoScrollActive_ = true;
    autoScrollCountdown_ = interval;
  }
}

void HexViewState::StopAutoScroll() { autoScrollActive_ = false; }

// Called once per timer tick: it counts down, then scrolls one row, re-hits the stored point and
// extends any selection. It returns true for each step, even when clamping leaves the top row
// where it was.
bool HexViewState::AutoScrollTick() {
  if (!autoScrollActive_ || bytes_.empty()) return false;
  if (autoScrollCountdown_ > 0) {
    --autoScrollCountdown_;
    return false;
  }
  autoScrollCountdown_ = autoScrollInterval_;
  EnsureLayout();
  const int64_t row =
      std::clamp<int64_t>(int64_t{topRow_} + autoScrollDirection_, 0, layout_.maxTopRow);
  topRow_ = static_cast<uint32_t>(row);
  const HexHit hit = HitTest(autoScrollPoint_);
  PlaceCaret(hit.byte, hit.highDigit);
  if (anchor_ != kNone) ExtendSelectionTo(caret_);
  return true;
}

bool HexViewState::SelectAll() {
  if (bytes_.empty()) return false;
  // False when everything is already selected, so the caller can tell nothing changed.
  if (selFirst_ == 0 && selLast_ == Length() - 1) return false;
  selFirst_ = 0;
  selLast_ = Length() - 1;
  return true;
}

std::optional<HexCopyData> HexViewState::Copy() const {
  if (!HasSelection() || bytes_.empty() || selFirst_ >= Length()) return std::nullopt;
  const uint32_t last = std::min(selLast_, Length() - 1);
  if (last < selFirst_) return std::nullopt;
  const std::span<const uint8_t> range =
      std::span<const uint8_t>(bytes_).subspan(selFirst_, last - selFirst_ + 1);
  // Clamped the same way ComputeHexLayout clamps it, so the copied text uses the on-screen row
  // width without needing a current layout.
  const uint32_t rowBytes = std::clamp<uint32_t>(configuredRowBytes_, 1, kMaxRowBytes);
  return HexCopyData{FormatCopyText(range, selFirst_, rowBytes), BuildBinaryDataBlock(range)};
}

uint32_t HexViewState::Paste(std::span<const uint8_t> binaryData) {
  if (readOnly_ || bytes_.empty()) return 0;
  // Overwrites in place from the selection start, or the caret when nothing is selected. The data
  // never grows: 10 bytes pasted at byte 95 of 100 write 5.
  const uint32_t dest = HasSelection() ? std::min(selFirst_, Length() - 1) : caret_;
  const std::span<const uint8_t> payload = BinaryDataPayload(binaryData);
  const auto n = static_cast<uint32_t>(std::min<size_t>(payload.size(), Length() - dest));
  // An empty block leaves bytes, caret and selection as they are.
  if (n == 0) return 0;
  std::copy_n(payload.begin(), n, bytes_.begin() + dest);
  const uint32_t last = dest + n - 1;
  // The selection is moved to the pasted bytes and scrolled into view only when it changes, so
  // pasting over the same range again does not scroll.
  if (!(selFirst_ == dest && selLast_ == last)) {
    selFirst_ = dest;
    selLast_ = last;
    ScrollIntoView(selFirst_, selLast_);
  }
  // The caret ends on the low digit of the last byte written.
  PlaceCaret(last, false);
  return n;
}

}  // namespace tolvarex::app
