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

namespace tolvarex::app {

struct HexPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const HexPoint&, const HexPoint&) = default;
};

struct HexHit {
  uint32_t byte = 0;
  bool highDigit = true;
  friend bool operator==(const HexHit&, const HexHit&) = default;
};

struct HexCopyData {
  std::string text;
  std::vector<uint8_t> binaryData;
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

  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  [[nodiscard]] bool ReadOnly() const { return readOnly_; }
  // Returns false when the count was above kMaxRowBytes and had to be clamped.
  bool SetRowBytes(uint32_t count);
  [[nodiscard]] uint32_t ConfiguredRowBytes() const { return configuredRowBytes_; }
  void SetAddressDigits(uint32_t count);
  void ShowAddressColumn(bool shown);
  void ShowCharColumn(bool shown);
  [[nodiscard]] bool AddressColumnShown() const { return showAddress_; }
  [[nodiscard]] bool CharColumnShown() const { return showChars_; }
  void SetMetrics(uint32_t charWidth, uint32_t lineHeight);
  void SetClientSize(int32_t width, int32_t height);
  // The caret shows only while focused.
  void SetFocused(bool focused) { focused_ = focused; }
  [[nodiscard]] bool Focused() const { return focused_; }

  // Recomputes the layout when a configuration, metric, size or length change made it stale.
  void EnsureLayout();
  // Forces a recomputation, as a resize does.
  void Relayout();
  [[nodiscard]] bool LayoutStale() const { return layoutStale_; }
  [[nodiscard]] const HexLayout& Layout() const { return layout_; }

  // kNone for either end clears the mark.
  void SetMarkRange(uint32_t first, uint32_t last);
  [[nodiscard]] bool HasMark() const { return markFirst_ != kNone && markLast_ != kNone; }
  [[nodiscard]] uint32_t MarkFirst() const { return markFirst_; }
  [[nodiscard]] uint32_t MarkLast() const { return markLast_; }
  // Outline of the mark in client coordinates (at most 8 points); empty when nothing of the
  // mark is on screen.
  [[nodiscard]] std::vector<HexPoint> MarkShape() const;

  [[nodiscard]] bool HasSelection() const { return selFirst_ != kNone && selLast_ != kNone; }
  [[nodiscard]] uint32_t SelectionFirst() const { return selFirst_; }
  [[nodiscard]] uint32_t SelectionLast() const { return selLast_; }
  [[nodiscard]] uint32_t Anchor() const { return anchor_; }
  [[nodiscard]] uint32_t DragEnd() const { return dragEnd_; }

  // A position past the end lands on the last byte.
  void PlaceCaret(uint32_t position, bool highDigit);
  [[nodiscard]] uint32_t Caret() const { return caret_; }
  [[nodiscard]] bool HighDigit() const { return highDigit_; }
  // The block caret in client coordinates, cut to the text area widened by 2 pixels; nothing
  // when unfocused, without bytes, or when the caret's row or digit is off screen.
  [[nodiscard]] std::optional<HexRect> CaretBox() const;

  [[nodiscard]] uint32_t TopRow() const { return topRow_; }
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
  void ButtonDown(HexPoint point, int32_t dragCx, int32_t dragCy);
  void MouseMove(HexPoint point, bool leftButtonDown);
  void ButtonUp();
  void DoubleClick(HexPoint point);
  [[nodiscard]] bool AutoScrollActive() const { return autoScrollActive_; }
  [[nodiscard]] int32_t AutoScrollDirection() const { return autoScrollDirection_; }
  [[nodiscard]] uint16_t AutoScrollInterval() const { return autoScrollInterval_; }
  // One timer tick; true when the view scrolled and changed.
  bool AutoScrollTick();

  // True when the selection changed.
  bool SelectAll();
  // Nothing without a selection.
  [[nodiscard]] std::optional<HexCopyData> Copy() const;
  // Writes a "BinaryData" block over the bytes from the selection start (else the caret),
  // never past the end; returns the number of bytes written. Refused when read-only.
  uint32_t Paste(std::span<const uint8_t> binaryData);

 private:
  void MoveCaret(int64_t delta, bool highDigit, bool shift);
  void StartAutoScroll(HexPoint point, uint16_t interval, int32_t direction);
  void StopAutoScroll();
  void ExtendSelectionTo(uint32_t caret);
  void ClearSelection();

  std::vector<uint8_t> bytes_;
  HexLayout layout_;
  bool layoutStale_ = true;
  uint32_t charWidth_ = 1;
  uint32_t lineHeight_ = 1;
  int32_t clientWidth_ = 0;
  int32_t clientHeight_ = 0;

  uint32_t configuredRowBytes_ = 16;
  uint32_t addressDigits_ = 8;
  bool showAddress_ = false;
  bool showChars_ = false;
  bool readOnly_ = false;
  bool focused_ = false;

  uint32_t markFirst_ = kNone;
  uint32_t markLast_ = kNone;
  uint32_t selFirst_ = kNone;
  uint32_t selLast_ = kNone;
  uint32_t anchor_ = kNone;
  uint32_t dragEnd_ = kNone;
  uint32_t caret_ = 0;
  bool highDigit_ = true;
  uint32_t topRow_ = 0;
  uint32_t offset_ = 0;

  HexRect dragThreshold_;
  HexPoint autoScrollPoint_;
  int32_t autoScrollDirection_ = 0;
  uint16_t autoScrollInterval_ = 0;
  uint16_t autoScrollCountdown_ = 0;
  bool autoScrollActive_ = false;
};

}  // namespace tolvarex::app
