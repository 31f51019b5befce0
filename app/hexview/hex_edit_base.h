#pragma once
// The hex view/edit control: shows a block of bytes as address, hex and character columns and
// lets the operator move a block caret over hex digits, select, overwrite digits and copy and
// paste through the clipboard. The byte count never changes through editing.
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "hex_painter.h"
#include "hex_view_state.h"

class QPainter;

namespace tolvarex::app {

class CHexEditBase : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  // The clipboard type of the "BinaryData" block.
  static const char* const kBinaryDataMimeType;

  explicit CHexEditBase(QWidget* parent = nullptr);
  ~CHexEditBase() override;
  CHexEditBase(const CHexEditBase&) = delete;
  CHexEditBase& operator=(const CHexEditBase&) = delete;

  void LoadBytes(const uint8_t* bytes, uint32_t length);  // nullptr = no bytes (empty control)
  [[nodiscard]] uint32_t ReadBytes(uint8_t* destination, uint32_t capacity) const;
  virtual void SetReadOnly(bool readOnly, bool redraw = true);
  // Counts above 341 are clamped to 341.
  void SetRowBytes(uint32_t count);
  void SetAddressDigits(uint32_t count);
  void ShowAddressColumn(bool shown);
  void ShowCharColumn(bool shown);
  void SetAddressColors(QColor background, QColor text);
  void SetHexColors(QColor background, QColor text);
  void SetCharColors(QColor background, QColor text);
  void SetBackgroundColor(QColor colour);
  void SetMarkColors(QColor outline, QColor fill, QColor text);
  void SetMarkRange(uint32_t first, uint32_t last);
  // Every later frame is ANDed with what is already shown, so marks of successive frames stay.
  void SetOverlayPaint(bool on);
  void ScrollIntoView(uint32_t first, uint32_t last, bool redraw);
  void PlaceCaret(uint32_t position, bool highDigit);

  [[nodiscard]] uint32_t Length() const { return state_->Length(); }
  [[nodiscard]] bool IsReadOnly() const { return state_->ReadOnly(); }
  [[nodiscard]] const HexViewState& State() const { return *state_; }
  // The font in use: one that measures fixed-pitch whenever the system has one.
  [[nodiscard]] const QFont& ViewFont() const { return painter_.Font(); }

  void Copy();
  void Paste();
  void SelectAll();

 signals:
  void changed();  // after a typed digit and after a paste of at least one byte

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  // Takes `font` only when it measures fixed-pitch; otherwise the current font stays.
  void UseFont(const QFont& font);
  void ApplyFont(const QFont& font);
  void SyncClientSize();
  void SyncScrollBars();
  void SyncAutoScrollTimer();
  void Redraw();
  void OnAutoScrollTick();
  // One whole frame of the client area, laid out for its present size, without the caret.
  void PaintFrame(QPainter& painter);
  // The frame in an image of the client area's size, for overlaying.
  [[nodiscard]] QImage RenderFrame();

  std::unique_ptr<HexViewState> state_;
  HexPainter painter_;
  QTimer autoScrollTimer_;
  QImage screen_;  // while overlaying: what shows now, which the next frame is ANDed into
  bool overlayPaint_ = false;
  bool syncingScrollBars_ = false;
};

}  // namespace tolvarex::app
