#pragma once
// Paints a hex view: the address, hex and character columns of the rows in view, selection,
// mark and the block caret, for a view state onto any QPainter. No widget involved, so a frame
// can be painted into an image as well as onto a screen.
#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QSize>
#include <array>
#include <cstdint>

#include "hex_view_state.h"

class QPainter;
class QPalette;

namespace tolvarex::app {

struct HexColors {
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

class HexPainter {
 public:
  HexPainter() = default;
  HexPainter(const HexPainter&) = delete;
  HexPainter& operator=(const HexPainter&) = delete;

  // Takes `font` with kerning off and its advance made a whole number of pixels, since caret,
  // selection and mark sit at whole multiples of the character width and the text must too.
  void SetFont(const QFont& font);
  [[nodiscard]] const QFont& Font() const { return font_; }
  // Metrics of the font in use, for HexViewState::SetMetrics; both at least 1.
  [[nodiscard]] uint32_t CharWidth() const { return charWidth_; }
  [[nodiscard]] uint32_t LineHeight() const { return lineHeight_; }

  [[nodiscard]] HexColors& Colors() { return colors_; }
  [[nodiscard]] const HexColors& Colors() const { return colors_; }
  // Selection in the palette's highlight colours while focused and its button colours when not.
  void UsePalette(const QPalette& palette);

  // One whole frame of a client area of `client` pixels, the caret not included. The state's
  // layout must be current for that client size and this painter's metrics.
  void PaintFrame(QPainter& painter, const HexViewState& state, QSize client);
  // The block caret, inverting what is painted under it; nothing where the state shows none.
  static void PaintCaret(QPainter& painter, const HexViewState& state);

 private:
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

  const CellStrip& Cells(CellStrip& strip, const HexLayout& layout, int chars, QColor topLine,
                         QColor background, QColor text, const QPainter& target);
  static void DrawCell(QPainter& painter, const CellStrip& strip, int x, int top, uint8_t byte);
  void PaintHexColumn(QPainter& painter, const HexViewState& state, uint32_t first, uint32_t rows,
                      int32_t left);
  // Draws `count` characters `charWidth` apart from (x, top of the row), skipping spaces. Glyphs
  // are placed directly: text layout would cost more than the rest of a frame.
  void DrawChars(QPainter& painter, qreal charWidth, int x, int top, const char* chars, int count);

  HexColors colors_;
  QFont font_;
  uint32_t charWidth_ = 1;
  uint32_t lineHeight_ = 1;
  int ascent_ = 0;
  QRawFont rawFont_;
  std::array<quint32, 128> glyphs_{};  // printable ASCII only
  QGlyphRun run_;
  QList<quint32> runGlyphs_;
  QList<QPointF> runPositions_;
  uint64_t fontSerial_ = 0;
  CellStrip hexCells_;
  CellStrip selectedCells_;
  CellStrip charCells_;
};

}  // namespace tolvarex::app
