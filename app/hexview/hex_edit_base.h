#pragma once
// The hex view/edit control: shows a block of bytes as address, hex and character columns and
// lets the operator move a block caret over hex digits, select, overwrite digits and copy and
// paste through the clipboard. The byte count never changes through editing.
#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QTimer>
#include <array>
#include <cstdint>
#include <memory>

#include "hex_view_state.h"

class QPainter;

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
  [[nodiscard]] const tolvarex::HexViewState& State() const { return *state_; }
  // The font in use: one that measures fixed-pitch whenever the system has one.
  [[nodiscard]] const QFont& ViewFont() const { return viewFont_; }

  void Copy();
  void Paste();
  void SelectAll();

  // Paints one whole frame of the client area (no caret) into `painter`.
  void PaintFrame(QPainter& painter);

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
  struct Colors {
    QColor addressBackground{90, 0, 0};
    QColor addressText{255, 0, 0};
    QColor charBackground{0, 20, 0};
    QColor charText{0, 255, 0};
    QColor markFill{0, 90, 210};
    QColor markText{0, 200, 0};
    QColor markOutline{0, 255, 255};
    QColor hexText{0, 0, 255};
    QColor hexBackground{180, 210, 190};
    QColor windowBackground{210, 210, 210};
    QColor selectionTextUnfocused;
    QColor selectionBackgroundUnfocused;
    QColor selectionTextFocused;
    QColor selectionBackgroundFocused;
  };

  // Takes `font` only when it measures fixed-pitch; otherwise the current font stays.
  void UseFont(const QFont& font);
  void ApplyFont(const QFont& font);
  void SyncClientSize();
  void SyncScrollBars();
  void SyncAutoScrollTimer();
  void Redraw();
  void OnAutoScrollTick();
  // 256 cells side by side, one a byte value: its text (two hex digits or one character) in
  // `text` on `background` below a one-pixel `topLine`, as DrawChars would draw it.
  struct CellStrip {
    QImage image;
    QColor topLine;
    QColor background;
    QColor text;
    int width = 0;
    int height = 0;
    qreal ratio = 0;
    uint64_t fontSerial = 0;
  };

  [[nodiscard]] QImage RenderFrame();
  const CellStrip& Cells(CellStrip& strip, int chars, QColor topLine, QColor background,
                         QColor text, const QPainter& target);
  static void DrawCell(QPainter& painter, const CellStrip& strip, int x, int top, uint8_t byte);
  void PaintHexColumn(QPainter& painter, uint32_t first, uint32_t rows, int32_t left);
  // Draws `count` characters one character width apart from (x, top of the row), skipping
  // spaces. Glyphs are placed directly: text layout would cost more than the rest of a frame.
  void DrawChars(QPainter& painter, int x, int top, const char* chars, int count);

  std::unique_ptr<tolvarex::HexViewState> state_;
  Colors colors_;
  QFont viewFont_;
  int ascent_ = 0;
  QRawFont rawFont_;
  std::array<quint32, 128> glyphs_{};  // printable ASCII only
  QGlyphRun run_;
  QList<quint32> runGlyphs_;
  QList<QPointF> runPositions_;
  QTimer autoScrollTimer_;
  uint64_t fontSerial_ = 0;
  CellStrip hexCells_;
  CellStrip selectedCells_;
  CellStrip charCells_;
  QImage screen_;  // while overlaying: what shows now, which the next frame is ANDed into
  bool overlayPaint_ = false;
  bool syncingScrollBars_ = false;
};
