#pragma once
// Everything a hex view knows and decides, without a window: bytes, configuration, layout,
// caret, selection, mark, scrolling, auto-scroll and clipboard contents. The widget feeds it
// font metrics, client size, focus and input events and paints what it reports.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hex_layout.h"

namespace tolvarex {

struct HexPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const HexPoint&, const HexPoint&) = default;
};

struct HexHit {
  uint32_t byte = 0;
  bool high_digit = true;
  friend bool operator==(const HexHit&, const HexHit&) = default;
};

struct HexCopyData {
  std::string text;
  std::vector<uint8_t> binary_data;
};

enum class HexKey { kTab, kPageUp, kPageDown, kEnd, kHome, kLeft, kRight, kUp, kDown, kOther };

class HexViewState {
 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // Milliseconds between two auto-scroll timer ticks.
  static constexpr int kAutoScrollTickMs = 5;

  HexViewState() = default;
  HexViewState(const HexViewState&) = delete;
  HexViewState& operator=(const HexViewState&) = delete;
  HexViewState(HexViewState&&) = delete;
  HexViewState& operator=(HexViewState&&) = delete;

  // nullptr or length 0 leaves the view without bytes. Clears selection, anchor and mark and
  // puts the caret on byte 0's high digit; top row and offset are clamped by the next layout.
  void LoadBytes(const uint8_t* bytes, uint32_t length);
  // Copies min(capacity, length) bytes and returns the length (0 without bytes).
  [[nodiscard]] uint32_t ReadBytes(uint8_t* destination, uint32_t capacity) const;
  [[nodiscard]] bool HasBytes() const { return !bytes_.empty(); }
  [[nodiscard]] uint32_t Length() const { return static_cast<uint32_t>(bytes_.size()); }
  [[nodiscard]] std::span<const uint8_t> Bytes() const { return bytes_; }

  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  [[nodiscard]] bool ReadOnly() const { return read_only_; }
  // Returns false when the count was above kMaxRowBytes and had to be clamped.
  bool SetRowBytes(uint32_t count);
  [[nodiscard]] uint32_t ConfiguredRowBytes() const { return configured_row_bytes_; }
  void SetAddressDigits(uint32_t count);
  void ShowAddressColumn(bool shown);
  void ShowCharColumn(bool shown);
  [[nodiscard]] bool AddressColumnShown() const { return show_address_; }
  [[nodiscard]] bool CharColumnShown() const { return show_chars_; }
  void SetMetrics(uint32_t char_width, uint32_t line_height);
  void SetClientSize(int32_t width, int32_t height);
  // The caret shows only while focused.
  void SetFocused(bool focused) { focused_ = focused; }
  [[nodiscard]] bool Focused() const { return focused_; }

  // Recomputes the layout when a configuration, metric, size or length change made it stale.
  void EnsureLayout();
  // Forces a recomputation, as a resize does.
  void Relayout();
  [[nodiscard]] bool LayoutStale() const { return layout_stale_; }
  [[nodiscard]] const HexLayout& Layout() const { return layout_; }

  // kNone for either end clears the mark.
  void SetMarkRange(uint32_t first, uint32_t last);
  [[nodiscard]] bool HasMark() const { return mark_first_ != kNone && mark_last_ != kNone; }
  [[nodiscard]] uint32_t MarkFirst() const { return mark_first_; }
  [[nodiscard]] uint32_t MarkLast() const { return mark_last_; }
  // Outline of the mark in client coordinates (at most 8 points); empty when nothing of the
  // mark is on screen.
  [[nodiscard]] std::vector<HexPoint> MarkShape() const;

  [[nodiscard]] bool HasSelection() const { return sel_first_ != kNone && sel_last_ != kNone; }
  [[nodiscard]] uint32_t SelectionFirst() const { return sel_first_; }
  [[nodiscard]] uint32_t SelectionLast() const { return sel_last_; }
  [[nodiscard]] uint32_t Anchor() const { return anchor_; }
  [[nodiscard]] uint32_t DragEnd() const { return drag_end_; }

  // A position past the end lands on the last byte.
  void PlaceCaret(uint32_t position, bool high_digit);
  [[nodiscard]] uint32_t Caret() const { return caret_; }
  [[nodiscard]] bool HighDigit() const { return high_digit_; }
  // The block caret in client coordinates, cut to the text area widened by 2 pixels; nothing
  // when unfocused, without bytes, or when the caret's row or digit is off screen.
  [[nodiscard]] std::optional<HexRect> CaretBox() const;

  [[nodiscard]] uint32_t TopRow() const { return top_row_; }
  [[nodiscard]] uint32_t HorizontalOffset() const { return offset_; }
  // Clamped to the largest top row.
  void SetTopRow(uint32_t row);
  // Clamped to 0 and the largest offset.
  void SetHorizontalOffset(int64_t offset);
  // One row per 120 units; positive deltas (away from the user) scroll up.
  void Wheel(int32_t delta);
  // Scrolls as little as the rules allow so that the range is in view.
  void ScrollIntoView(uint32_t first, uint32_t last);

  // Tab changes nothing here beyond the Shift anchor; moving the focus is the widget's job.
  void KeyDown(HexKey key, bool shift);
  // A character typed; true when it was a hex digit taken into the bytes.
  bool Char(uint32_t code, bool shift);

  // Point in client coordinates to the byte and digit under it (the view needs bytes).
  [[nodiscard]] HexHit HitTest(HexPoint point) const;
  void ButtonDown(HexPoint point, int32_t drag_cx, int32_t drag_cy);
  void MouseMove(HexPoint point, bool left_button_down);
  void ButtonUp();
  void DoubleClick(HexPoint point);
  [[nodiscard]] bool AutoScrollActive() const { return auto_scroll_active_; }
  [[nodiscard]] int32_t AutoScrollDirection() const { return auto_scroll_direction_; }
  [[nodiscard]] uint16_t AutoScrollInterval() const { return auto_scroll_interval_; }
  // One timer tick; true when the view scrolled and changed.
  bool AutoScrollTick();

  // True when the selection changed.
  bool SelectAll();
  // Nothing without a selection.
  [[nodiscard]] std::optional<HexCopyData> Copy() const;
  // Writes a "BinaryData" block over the bytes from the selection start (else the caret),
  // never past the end; returns the number of bytes written. Refused when read-only.
  uint32_t Paste(std::span<const uint8_t> binary_data);

 private:
  void MoveCaret(int64_t delta, bool high_digit, bool shift);
  void StartAutoScroll(HexPoint point, uint16_t interval, int32_t direction);
  void StopAutoScroll();
  void ExtendSelectionTo(uint32_t caret);
  void ClearSelection();

  std::vector<uint8_t> bytes_;
  HexLayout layout_;
  bool layout_stale_ = true;
  uint32_t char_width_ = 1;
  uint32_t line_height_ = 1;
  int32_t client_width_ = 0;
  int32_t client_height_ = 0;

  uint32_t configured_row_bytes_ = 16;
  uint32_t address_digits_ = 8;
  bool show_address_ = false;
  bool show_chars_ = false;
  bool read_only_ = false;
  bool focused_ = false;

  uint32_t mark_first_ = kNone;
  uint32_t mark_last_ = kNone;
  uint32_t sel_first_ = kNone;
  uint32_t sel_last_ = kNone;
  uint32_t anchor_ = kNone;
  uint32_t drag_end_ = kNone;
  uint32_t caret_ = 0;
  bool high_digit_ = true;
  uint32_t top_row_ = 0;
  uint32_t offset_ = 0;

  HexRect drag_threshold_;
  HexPoint auto_scroll_point_;
  int32_t auto_scroll_direction_ = 0;
  uint16_t auto_scroll_interval_ = 0;
  uint16_t auto_scroll_countdown_ = 0;
  bool auto_scroll_active_ = false;
};

}  // namespace tolvarex
