#include "hex_view_state.h"

#include <algorithm>
#include <cstring>

#include "hex_clipboard.h"

namespace tolvarex {

namespace {

// Moves far enough to reach either end of any block a 32-bit length allows.
constexpr int64_t kToEnd = int64_t{1} << 32;
constexpr int64_t kToStart = -(int64_t{1} << 32);
// The caret may show this far left and right of the text area, like everything drawn.
constexpr int32_t kClipWiden = 2;

}  // namespace

void HexViewState::LoadBytes(const uint8_t* bytes, uint32_t length) {
  anchor_ = kNone;
  drag_end_ = kNone;
  ClearSelection();
  mark_first_ = kNone;
  mark_last_ = kNone;
  StopAutoScroll();
  if (bytes != nullptr && length > 0) {
    bytes_.assign(bytes, bytes + length);
  } else {
    bytes_.clear();
    bytes_.shrink_to_fit();
  }
  layout_stale_ = true;
  PlaceCaret(0, true);
}

uint32_t HexViewState::ReadBytes(uint8_t* destination, uint32_t capacity) const {
  if (bytes_.empty()) return 0;
  if (destination != nullptr) {
    std::memcpy(destination, bytes_.data(), std::min<size_t>(capacity, bytes_.size()));
  }
  return Length();
}

bool HexViewState::SetRowBytes(uint32_t count) {
  const uint32_t clamped = std::min(count, kMaxRowBytes);
  if (clamped != configured_row_bytes_) {
    configured_row_bytes_ = clamped;
    layout_stale_ = true;
    PlaceCaret(caret_, high_digit_);
  }
  return clamped == count;
}

void HexViewState::SetAddressDigits(uint32_t count) {
  address_digits_ = std::min(count, kMaxAddressDigits);
  layout_stale_ = true;
  PlaceCaret(caret_, high_digit_);
}

void HexViewState::ShowAddressColumn(bool shown) {
  if (shown == show_address_) return;
  show_address_ = shown;
  layout_stale_ = true;
  PlaceCaret(caret_, high_digit_);
}

void HexViewState::ShowCharColumn(bool shown) {
  if (shown == show_chars_) return;
  show_chars_ = shown;
  layout_stale_ = true;
  PlaceCaret(caret_, high_digit_);
}

void HexViewState::SetMetrics(uint32_t char_width, uint32_t line_height) {
  char_width_ = std::max<uint32_t>(char_width, 1);
  line_height_ = std::max<uint32_t>(line_height, 1);
  layout_stale_ = true;
}

void HexViewState::SetClientSize(int32_t width, int32_t height) {
  if (width == client_width_ && height == client_height_) return;
  client_width_ = width;
  client_height_ = height;
  layout_stale_ = true;
}

void HexViewState::EnsureLayout() {
  if (layout_stale_) Relayout();
}

void HexViewState::Relayout() {
  layout_stale_ = false;
  HexLayoutInput in;
  in.char_width = char_width_;
  in.line_height = line_height_;
  in.client_width = client_width_;
  in.client_height = client_height_;
  in.configured_row_bytes = configured_row_bytes_;
  in.address_digits = address_digits_;
  in.show_address = show_address_;
  in.show_chars = show_chars_;
  in.length = Length();
  layout_ = ComputeHexLayout(in);
  top_row_ = std::min(top_row_, layout_.max_top_row);
  offset_ = std::min(offset_, layout_.max_offset);
}

void HexViewState::SetMarkRange(uint32_t first, uint32_t last) {
  mark_first_ = first;
  mark_last_ = last;
}

std::vector<HexPoint> HexViewState::MarkShape() const {
  std::vector<HexPoint> points;
  if (!HasMark() || mark_first_ > mark_last_) return points;
  const HexLayout& l = layout_;
  const int64_t rb = l.row_bytes;
  const int64_t cw = l.char_width;
  const int64_t lh = l.line_height;
  const int64_t left = static_cast<int64_t>(l.text_area.left) + l.hex_x - offset_;
  const int64_t top = l.text_area.top;
  const int64_t right = left + (3 * rb - 1) * cw;
  const int64_t shown = static_cast<int64_t>(top_row_) * rb;

  const int64_t s = static_cast<int64_t>(mark_first_) - shown;
  const int64_t e = static_cast<int64_t>(mark_last_) - shown + 1;
  if (e <= 0 || s >= static_cast<int64_t>(l.visible_rows) * rb) return points;

  int64_t s_row = s / rb;
  int64_t s_col = s % rb;
  int64_t e_row = e / rb;
  int64_t e_col = e % rb;
  if (e_row == s_row + 1 && e_col == 0) {
    e_row = s_row;
    e_col = rb;
  }
  auto add = [&points](int64_t x, int64_t y) {
    points.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y)});
  };
  if (s_row < -1) {
    add(left - 2, top - 1);
  } else {
    if (s_col < 0) {
      if (s_row == 0) {
        s_col += rb;
        s_row = -1;
      }
      s_col = std::max<int64_t>(s_col, 0);
    }
    const int64_t x = left + 3 * s_col * cw - 2;
    add(x, top + (s_row + 1) * lh);
    add(x, top + s_row * lh);
  }
  const int64_t end_x = left + (3 * e_col - 1) * cw + 2;
  if (e_row == s_row) {
    add(end_x, top + e_row * lh);
    add(end_x, top + (e_row + 1) * lh);
    return points;
  }
  add(right + 1, points.back().y);
  add(right + 1, top + e_row * lh);
  if (e_col > 0) {
    add(end_x, top + e_row * lh);
    add(end_x, top + (e_row + 1) * lh);
  }
  add(left - 2, points.back().y);
  add(left - 2, points.front().y);
  return points;
}

void HexViewState::PlaceCaret(uint32_t position, bool high_digit) {
  if (!bytes_.empty()) position = std::min(position, Length() - 1);
  caret_ = position;
  high_digit_ = high_digit;
  if (bytes_.empty()) return;
  EnsureLayout();
}

std::optional<HexRect> HexViewState::CaretBox() const {
  if (bytes_.empty() || !focused_) return std::nullopt;
  const HexLayout& l = layout_;
  const uint64_t shown = static_cast<uint64_t>(top_row_) * l.row_bytes;
  if (caret_ < shown || caret_ >= shown + static_cast<uint64_t>(l.visible_rows) * l.row_bytes) {
    return std::nullopt;
  }
  const auto r = static_cast<uint32_t>(caret_ - shown);
  const uint32_t row = r / l.row_bytes;
  const uint32_t column = r % l.row_bytes;
  const uint32_t height = row + 1 == l.visible_rows ? l.last_row_height : l.line_height;
  int64_t x = static_cast<int64_t>(l.text_area.left) + l.hex_x - offset_ +
              (3 * static_cast<int64_t>(column) + (high_digit_ ? 0 : 1)) * l.char_width;
  const int64_t y = static_cast<int64_t>(l.text_area.top) + int64_t{row} * l.line_height + 1;
  int64_t width = l.char_width;
  const int64_t clip_left = l.text_area.left - kClipWiden;
  const int64_t clip_right = l.text_area.right + kClipWiden;
  if (x + width <= clip_left || x > l.text_area.right) return std::nullopt;
  if (x < clip_left) {
    width += x - clip_left;
    x = clip_left;
  }
  if (x + width > clip_right) width = clip_right - x;
  if (height < 2 || width <= 0) return std::nullopt;
  return HexRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + width),
                 static_cast<int32_t>(y + height - 1)};
}

void HexViewState::SetTopRow(uint32_t row) {
  EnsureLayout();
  top_row_ = std::min(row, layout_.max_top_row);
}

void HexViewState::SetHorizontalOffset(int64_t offset) {
  EnsureLayout();
  offset_ = static_cast<uint32_t>(std::clamp<int64_t>(offset, 0, layout_.max_offset));
}

void HexViewState::Wheel(int32_t delta) {
  if (bytes_.empty()) return;
  const int64_t rows = delta / -120;
  SetTopRow(static_cast<uint32_t>(std::max<int64_t>(int64_t{top_row_} + rows, 0)));
}

void HexViewState::ScrollIntoView(uint32_t first, uint32_t last) {
  EnsureLayout();
  const HexLayout& l = layout_;
  const uint32_t rb = l.row_bytes;
  const uint32_t shown = top_row_ * rb;
  const uint32_t page = l.complete_rows * rb;
  const uint32_t past = shown + page;

  if (!(first <= shown && last >= past)) {
    std::optional<uint32_t> new_top;
    if (last - first > page) {
      if (shown < first) {
        new_top = first / rb;
      } else if (past > last) {
        new_top = (last + rb - page) / rb;
      }
    } else if (shown > first) {
      new_top = first / rb;
    } else if (past < last) {
      new_top = (last + rb - page) / rb;
    }
    if (new_top) top_row_ = std::min(*new_top, l.max_top_row);
  }

  const int64_t base = static_cast<int64_t>(l.text_area.left) + l.hex_x - offset_;
  int64_t x1 = base + 3 * int64_t{first % rb} * l.char_width;
  int64_t x2 = base + (3 * int64_t{last % rb} + 2) * l.char_width;
  if (x1 > x2) std::swap(x1, x2);
  const int64_t text_left = l.text_area.left;
  const int64_t text_right = l.text_area.right;
  const int64_t max_offset = l.max_offset;
  if (x1 <= text_left) {
    if (x2 < text_right && x1 < text_left) {
      offset_ = static_cast<uint32_t>(
          std::clamp<int64_t>(int64_t{offset_} - (text_left - x1), 0, max_offset));
    }
  } else if (x2 >= text_right) {
    offset_ = static_cast<uint32_t>(
        std::clamp<int64_t>(int64_t{offset_} + (x2 - text_right) + text_left, 0, max_offset));
  }
}

void HexViewState::ClearSelection() {
  sel_first_ = kNone;
  sel_last_ = kNone;
}

void HexViewState::ExtendSelectionTo(uint32_t caret) {
  drag_end_ = caret;
  sel_first_ = std::min(anchor_, caret);
  sel_last_ = std::max(anchor_, caret);
}

void HexViewState::MoveCaret(int64_t delta, bool high_digit, bool shift) {
  if (bytes_.empty()) return;
  if (!shift) {
    anchor_ = kNone;
    drag_end_ = kNone;
    ClearSelection();
  }
  int64_t target = int64_t{caret_} + delta;
  if (delta > 0 && target >= int64_t{Length()}) {
    target = Length() - 1;
    high_digit = false;
  }
  if (delta < 0 && -delta > int64_t{caret_}) {
    target = 0;
    high_digit = true;
  }
  const auto position = static_cast<uint32_t>(target);
  if (shift && anchor_ != kNone) ExtendSelectionTo(position);
  ScrollIntoView(position, position);
  PlaceCaret(position, high_digit);
}

void HexViewState::KeyDown(HexKey key, bool shift) {
  if (bytes_.empty()) return;
  if (shift && anchor_ == kNone) anchor_ = caret_;
  EnsureLayout();
  const int64_t row_bytes = layout_.row_bytes;
  const int64_t page = std::max<int64_t>(int64_t{layout_.visible_rows} - 1, 0) * row_bytes;
  switch (key) {
    case HexKey::kPageUp:
      MoveCaret(-page, high_digit_, shift);
      break;
    case HexKey::kPageDown:
      MoveCaret(page, high_digit_, shift);
      break;
    case HexKey::kEnd:
      MoveCaret(kToEnd, false, shift);
      break;
    case HexKey::kHome:
      MoveCaret(kToStart, true, shift);
      break;
    case HexKey::kLeft:
      MoveCaret(high_digit_ ? -1 : 0, !high_digit_, shift);
      break;
    case HexKey::kRight:
      MoveCaret(high_digit_ ? 0 : 1, !high_digit_, shift);
      break;
    case HexKey::kUp:
      MoveCaret(-row_bytes, high_digit_, shift);
      break;
    case HexKey::kDown:
      MoveCaret(row_bytes, high_digit_, shift);
      break;
    case HexKey::kTab:
    case HexKey::kOther:
      break;
  }
}

bool HexViewState::Char(uint32_t code, bool shift) {
  if (code >= 256 || bytes_.empty() || read_only_) return false;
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
  if (high_digit_) {
    byte = static_cast<uint8_t>((byte & 0x0F) | (value << 4));
    MoveCaret(0, false, shift);
  } else {
    byte = static_cast<uint8_t>((byte & 0xF0) | value);
    MoveCaret(1, true, shift);
  }
  return true;
}

HexHit HexViewState::HitTest(HexPoint point) const {
  const HexLayout& l = layout_;
  const int64_t cw = l.char_width;
  const int64_t lh = l.line_height;
  int64_t x = int64_t{point.x} + offset_ + cw / 2 - kTextMargin;
  int64_t y = int64_t{point.y} - l.text_area.top;
  y = std::clamp<int64_t>(y, 0, lh * l.visible_rows);
  x = std::clamp<int64_t>(x, l.hex_x, int64_t{l.hex_x} + l.hex_width - kColumnGap) - l.hex_x;
  const int64_t row = y / lh;
  const int64_t column = x / cw;
  HexHit hit;
  hit.high_digit = column % 3 == 0;
  const int64_t byte = (int64_t{top_row_} + row) * l.row_bytes + column / 3;
  if (byte >= int64_t{Length()}) {
    hit.byte = Length() > 0 ? Length() - 1 : 0;
    hit.high_digit = false;
  } else {
    hit.byte = static_cast<uint32_t>(byte);
  }
  return hit;
}

void HexViewState::ButtonDown(HexPoint point, int32_t drag_cx, int32_t drag_cy) {
  if (bytes_.empty()) return;
  EnsureLayout();
  const HexHit hit = HitTest(point);
  PlaceCaret(hit.byte, hit.high_digit);
  drag_threshold_ = {point.x - drag_cx / 2, point.y - drag_cy / 2,
                     point.x + drag_cx / 2 + drag_cx % 2, point.y + drag_cy / 2 + drag_cy % 2};
  sel_first_ = kNone;
  drag_end_ = kNone;
  anchor_ = caret_;
}

void HexViewState::MouseMove(HexPoint point, bool left_button_down) {
  if (!left_button_down || bytes_.empty() || anchor_ == kNone) return;
  if (drag_threshold_.Contains(point.x, point.y)) return;
  // Once the pointer has left the no-drag zone, every later move counts.
  drag_threshold_ = {-1, -1, -1, -1};
  EnsureLayout();
  const HexRect& text = layout_.text_area;
  if (!text.Contains(point.x, point.y)) {
    auto interval = [](int32_t d) {
      return static_cast<uint16_t>(7 - std::min<int32_t>(std::max(d, 0) / 5, 6));
    };
    if (point.y < text.top) {
      StartAutoScroll(point, interval(text.top - point.y + 1), -1);
    } else if (point.y >= text.bottom) {
      StartAutoScroll(point, interval(point.y - text.bottom + 1), +1);
    }
    auto_scroll_point_ = point;
  } else {
    StopAutoScroll();
  }
  const HexHit hit = HitTest(point);
  PlaceCaret(hit.byte, hit.high_digit);
  ExtendSelectionTo(caret_);
}

void HexViewState::ButtonUp() { StopAutoScroll(); }

void HexViewState::DoubleClick(HexPoint point) {
  if (bytes_.empty()) return;
  EnsureLayout();
  const HexHit hit = HitTest(point);
  PlaceCaret(hit.byte, hit.high_digit);
  if (HasMark() && mark_first_ <= caret_ && caret_ <= mark_last_) {
    sel_first_ = mark_first_;
    sel_last_ = std::min(mark_last_, Length() - 1);
  } else {
    sel_first_ = caret_;
    sel_last_ = caret_;
  }
}

void HexViewState::StartAutoScroll(HexPoint point, uint16_t interval, int32_t direction) {
  if (bytes_.empty()) return;
  auto_scroll_point_ = point;
  auto_scroll_interval_ = interval;
  auto_scroll_direction_ = direction;
  if (!auto_scroll_active_) {
    auto_scroll_active_ = true;
    auto_scroll_countdown_ = interval;
  }
}

void HexViewState::StopAutoScroll() { auto_scroll_active_ = false; }

bool HexViewState::AutoScrollTick() {
  if (!auto_scroll_active_ || bytes_.empty()) return false;
  if (auto_scroll_countdown_ > 0) {
    --auto_scroll_countdown_;
    return false;
  }
  auto_scroll_countdown_ = auto_scroll_interval_;
  EnsureLayout();
  const int64_t row =
      std::clamp<int64_t>(int64_t{top_row_} + auto_scroll_direction_, 0, layout_.max_top_row);
  top_row_ = static_cast<uint32_t>(row);
  const HexHit hit = HitTest(auto_scroll_point_);
  PlaceCaret(hit.byte, hit.high_digit);
  if (anchor_ != kNone) ExtendSelectionTo(caret_);
  return true;
}

bool HexViewState::SelectAll() {
  if (bytes_.empty()) return false;
  if (sel_first_ == 0 && sel_last_ == Length() - 1) return false;
  sel_first_ = 0;
  sel_last_ = Length() - 1;
  return true;
}

std::optional<HexCopyData> HexViewState::Copy() const {
  if (!HasSelection() || bytes_.empty() || sel_first_ >= Length()) return std::nullopt;
  const uint32_t last = std::min(sel_last_, Length() - 1);
  if (last < sel_first_) return std::nullopt;
  const std::span<const uint8_t> range =
      std::span<const uint8_t>(bytes_).subspan(sel_first_, last - sel_first_ + 1);
  const uint32_t row_bytes = std::clamp<uint32_t>(configured_row_bytes_, 1, kMaxRowBytes);
  return HexCopyData{FormatCopyText(range, sel_first_, row_bytes), BuildBinaryDataBlock(range)};
}

uint32_t HexViewState::Paste(std::span<const uint8_t> binary_data) {
  if (read_only_ || bytes_.empty()) return 0;
  const uint32_t dest = HasSelection() ? std::min(sel_first_, Length() - 1) : caret_;
  const std::span<const uint8_t> payload = BinaryDataPayload(binary_data);
  const auto n = static_cast<uint32_t>(std::min<size_t>(payload.size(), Length() - dest));
  // An empty block leaves bytes, caret and selection as they are.
  if (n == 0) return 0;
  std::copy_n(payload.begin(), n, bytes_.begin() + dest);
  const uint32_t last = dest + n - 1;
  if (!(sel_first_ == dest && sel_last_ == last)) {
    sel_first_ = dest;
    sel_last_ = last;
    ScrollIntoView(sel_first_, sel_last_);
  }
  PlaceCaret(last, false);
  return n;
}

}  // namespace tolvarex
