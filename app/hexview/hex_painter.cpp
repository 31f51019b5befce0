/*
 * Paints a hex view from a HexViewState by placing glyph indexes directly instead of laying out
 * text. SetFont fixes the whole-pixel character width, the printable-ASCII glyph table and a font
 * serial, and everything drawn later depends on them. PaintFrame fills the background around the
 * columns and draws the addresses. It hands the hex column to PaintHexColumn and then draws the
 * characters; PaintCaret is called separately. Bytes away from the mark are copied from cached
 * strips of 256 pre-drawn cells. Cells rebuilds a strip only when the font serial, device pixel
 * ratio, size or colours change, and DrawCell copies one cell out of it.
 */
#include "hex_painter.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <QRegion>
#include <algorithm>
#include <cstdio>

namespace tolvarex::app {
namespace {

// Indexed by a nibble, 0 to 15; the terminating null is never read.
constexpr char kHexDigits[] = "0123456789ABCDEF";
// Drawing is clipped to the text area widened by this much on the left and right.
constexpr int kClipWiden = 2;

}  // namespace

void HexPainter::SetFont(const QFont& font) {
  QFont f = font;
  f.setKerning(false);
  // Caret, selection and mark sit at whole multiples of the character width; text drawn with
  // this font must advance by exactly that much too.
  const qreal advance = QFontMetricsF(f).horizontalAdvance(QLatin1Char('0'));
  // Rounds the '0' advance to whole pixels and makes up the difference with letter spacing: an
  // advance of 7.8 gives a width of 8 and 0.2 px of spacing. Advances within 1e-3 of a whole
  // number are left unchanged.
  const int charWidth = std::max(1, qRound(advance));
  if (qAbs(advance - charWidth) > 1e-3) {
    f.setLetterSpacing(QFont::AbsoluteSpacing, charWidth - advance);
  }
  const QFontMetrics metrics(f);
  font_ = f;
  charWidth_ = static_cast<uint32_t>(charWidth);
  // Clamped to 1, as the header promises for CharWidth and LineHeight.
  lineHeight_ = static_cast<uint32_t>(std::max(1, metrics.height()));
  ascent_ = metrics.ascent();
  rawFont_ = QRawFont::fromFont(f);
  QString printable;
  // The 95 printable characters, space through tilde, so their glyph indexes come back from a
  // single lookup.
  for (char c = 0x20; c < 0x7F; ++c) printable.append(QLatin1Char(c));
  const QList<quint32> indexes = rawFont_.glyphIndexesForString(printable);
  // Entries outside printable ASCII stay 0; DrawChars skips those characters, so it never reads
  // them.
  glyphs_.fill(0);
  // Bounded by both sizes, so a shorter index list leaves the remaining entries at 0.
  for (qsizetype i = 0; i < indexes.size() && i < printable.size(); ++i) {
    glyphs_[static_cast<size_t>(0x20 + i)] = indexes[i];
  }
  run_.setRawFont(rawFont_);
  // Raising the serial makes every cached cell strip out of date, because Cells compares it.
  ++fontSerial_;
}

void HexPainter::UsePalette(const QPalette& palette) {
  // Only the Active colour group is read, for both the focused and the unfocused selection
  // colours.
  colors_.selectionTextUnfocused = palette.color(QPalette::Active, QPalette::WindowText);
  colors_.selectionBackgroundUnfocused = palette.color(QPalette::Active, QPalette::Button);
  colors_.selectionTextFocused = palette.color(QPalette::Active, QPalette::HighlightedText);
  colors_.selectionBackgroundFocused = palette.color(QPalette::Active, QPalette::Highlight);
}

void HexPainter::PaintCaret(QPainter& painter, const HexViewState& state) {
  if (const std::optional<HexRect> box = state.CaretBox()) {
    // Difference against white inverts every pixel under the box, so the caret shows on any
    // colour.
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.fillRect(QRect(box->left, box->top, box->Width(), box->Height()), Qt::white);
  }
}

void HexPainter::PaintFrame(QPainter& painter, const HexViewState& state, QSize client) {
  const HexLayout& l = state.Layout();
  const HexRect& text = l.textArea;
  // The text area plus kClipWiden pixels on each side, so mark outlines and digit edges that reach
  // just past it still show.
  const QRect clip(text.left - kClipWiden, text.top, text.Width() + 2 * kClipWiden, text.Height());
  // With no bytes, only the window background is painted: no columns, no clip.
  if (!state.HasBytes()) {
    painter.fillRect(QRect(QPoint(0, 0), client), colors_.windowBackground);
    return;
  }

  const int offset = static_cast<int>(state.HorizontalOffset());
  // Columns move left by the horizontal offset. Each fill is cut to the clip, and the address fill
  // leaves out the column gap that addressWidth includes.
  const QRect addressFill =
      state.AddressColumnShown()
          ? QRect(text.left - offset, text.top, static_cast<int>(l.addressWidth) - kColumnGap,
                  text.Height()) &
                clip
          : QRect();
  const int hexLeft = text.left + static_cast<int>(l.hexX) - offset;
  const QRect hexFill =
      QRect(hexLeft, text.top, static_cast<int>(l.hexWidth) - kColumnGap, text.Height()) & clip;
  const int charLeft = text.left + static_cast<int>(l.charX) - offset;
  const QRect charFill =
      state.CharColumnShown()
          ? QRect(charLeft, text.top, static_cast<int>(l.charColumnWidth), text.Height()) & clip
          : QRect();
  // The columns cover most of the frame; filling only what they leave saves a full-frame fill.
  QRegion background(QRect(QPoint(0, 0), client));
  // After removing the column fills, the region holds only the margins, the gaps and any space
  // right of the columns.
  for (const QRect& r : {addressFill, hexFill, charFill}) {
    if (!r.isEmpty()) background -= r;
  }
  // Iterating a QRegion yields the rectangles it is made of.
  for (const QRect& r : background) painter.fillRect(r, colors_.windowBackground);
  // The clip is set only after the background fill, which must reach the client edges outside it.
  painter.setClipRect(clip);

  // first is the top row's first byte, and last is capped at the final byte, which needs HasBytes.
  // Example: 40 bytes, 16 per row, top row 0 and 5 visible rows give last = 39. Rows starting at
  // 0, 16 and 32 are drawn and 48 is not, so rows = 3.
  const uint64_t first = uint64_t{state.TopRow()} * l.rowBytes;
  const uint64_t last =
      std::min<uint64_t>(first + uint64_t{l.visibleRows} * l.rowBytes, state.Length() - 1);
  const int lh = static_cast<int>(l.lineHeight);
  const int cw = static_cast<int>(l.charWidth);
  const std::span<const uint8_t> bytes = state.Bytes();
  // Rows drawn: those whose first byte is not past `last`, and no more than fit.
  uint32_t rows = 0;
  while (rows < l.visibleRows && first + uint64_t{rows} * l.rowBytes <= last) ++rows;

  if (state.AddressColumnShown()) {
    if (!addressFill.isEmpty()) painter.fillRect(addressFill, colors_.addressBackground);
    painter.setPen(colors_.addressText);
    // 32 characters hold the 16 digits of any 64-bit address plus the null; n is clamped to 31
    // because snprintf may report a longer or negative count.
    std::array<char, 32> line{};
    for (uint32_t r = 0; r < rows; ++r) {
      const uint64_t rowFirst = first + uint64_t{r} * l.rowBytes;
      // %0*llX pads to addressDigits uppercase hex digits with leading zeros; an address that
      // needs more digits prints in full.
      const int n =
          std::snprintf(line.data(), line.size(), "%0*llX", static_cast<int>(l.addressDigits),
                        static_cast<unsigned long long>(rowFirst));
      DrawChars(painter, l.charWidth, text.left - offset, text.top + static_cast<int>(r) * lh,
                line.data(), std::clamp(n, 0, 31));
    }
  }

  if (!hexFill.isEmpty()) painter.fillRect(hexFill, colors_.hexBackground);
  // The hex column goes on top of its own fill, between the address and character columns.
  PaintHexColumn(painter, state, static_cast<uint32_t>(first), rows, hexLeft);

  if (state.CharColumnShown()) {
    if (!charFill.isEmpty()) painter.fillRect(charFill, colors_.charBackground);
    // Character cells are one character wide, and their top line is the same colour as their
    // background.
    const CellStrip& cells = Cells(charCells_, l, 1, colors_.charBackground, colors_.charBackground,
                                   colors_.charText, painter);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint64_t rowFirst = first + uint64_t{r} * l.rowBytes;
      // Capping at last makes the final row draw only the bytes that exist.
      const uint64_t rowLast = std::min<uint64_t>(rowFirst + l.rowBytes - 1, last);
      const int top = text.top + static_cast<int>(r) * lh;
      for (uint64_t i = rowFirst; i <= rowLast; ++i) {
        DrawCell(painter, cells, charLeft + static_cast<int>(i - rowFirst) * cw, top, bytes[i]);
      }
    }
  }
}

// Drawing order is the mark fill, then each row's selection background, then digits in runs of one
// ink, and last the mark outline.
void HexPainter::PaintHexColumn(QPainter& painter, const HexViewState& state, uint32_t first,
                                uint32_t rows, int left) {
  const HexLayout& l = state.Layout();
  const HexRect& text = l.textArea;
  const int lh = static_cast<int>(l.lineHeight);
  const int cw = static_cast<int>(l.charWidth);
  const std::span<const uint8_t> bytes = state.Bytes();
  const uint32_t length = state.Length();

  QPolygon mark;
  if (state.HasMark()) {
    // MarkShape returns client pixels already shifted by scrolling; it returns no points when the
    // mark is out of view.
    for (const HexPoint& p : state.MarkShape()) mark << QPoint(p.x, p.y);
  }
  const QPen markPen(colors_.markOutline, 1);
  // The fill goes down before any digits, so digits over the mark are drawn on top of it.
  if (!mark.isEmpty()) {
    painter.setPen(markPen);
    painter.setBrush(colors_.markFill);
    painter.drawPolygon(mark);
    painter.setBrush(Qt::NoBrush);
  }

  const bool focused = state.Focused();
  const QColor& selectionText =
      focused ? colors_.selectionTextFocused : colors_.selectionTextUnfocused;
  const QColor& selectionBackground =
      focused ? colors_.selectionBackgroundFocused : colors_.selectionBackgroundUnfocused;
  const bool hasMark = state.HasMark();
  const bool hasSelection = state.HasSelection();
  // kSelectedOnMark: selected, with the mark's fill showing in the row's top pixel line.
  enum Ink { kPlain, kMarked, kSelectedOnMark, kSelected };
  // Ink of byte i: the selection takes priority over the mark, and a selected byte inside the mark
  // is kSelectedOnMark.
  auto inkOf = [&](uint32_t i) {
    const bool marked = hasMark && state.MarkFirst() <= i && i <= state.MarkLast();
    if (hasSelection && state.SelectionFirst() <= i && i <= state.SelectionLast()) {
      return marked ? kSelectedOnMark : kSelected;
    }
    return marked ? kMarked : kPlain;
  };
  // Indexed by Ink; only kMarked and kSelectedOnMark index it here, because plain and selected
  // runs are copied from strips.
  const QColor* inks[] = {&colors_.hexText, &colors_.markText, &selectionText};

  // Away from the mark every digit lies on a known background, so ready-made cells can be
  // copied for it; glyphs are drawn one by one only over the mark.
  const CellStrip& plain = Cells(hexCells_, l, 2, colors_.hexBackground, colors_.hexBackground,
                                 colors_.hexText, painter);
  // The selected strip keeps the hex background in its top pixel line, matching the selection
  // fill, which starts one pixel below the row top.
  const CellStrip& selected = hasSelection ? Cells(selectedCells_, l, 2, colors_.hexBackground,
                                                   selectionBackground, selectionText, painter)
                                           : plain;
  // One row of text, three characters per byte; each row overwrites the digit positions, and the
  // spaces between them never change.
  QByteArray line(static_cast<qsizetype>(3 * l.rowBytes), ' ');
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t rf = first + r * l.rowBytes;
    // count is below rowBytes only on the data's last row: 40 bytes, 16 per row and a row starting
    // at 32 give 8.
    const uint32_t count = std::min(l.rowBytes, length - rf);
    for (uint32_t j = 0; j < count; ++j) {
      line[3 * j] = kHexDigits[bytes[rf + j] >> 4];
      line[3 * j + 1] = kHexDigits[bytes[rf + j] & 0x0F];
    }
    const int top = text.top + static_cast<int>(r) * lh;
    // count is at least 1, because PaintFrame only passes rows whose first byte exists.
    const uint32_t rowLast = rf + count - 1;

    // The fill runs from the high digit of the row's first selected byte to the low digit of its
    // last. Bytes 2 to 4 at 8 px give x0 = left + 48 and x1 = left + 112, filled 65 px wide and lh
    // - 1 tall.
    if (hasSelection && state.SelectionFirst() <= rowLast && state.SelectionLast() >= rf) {
      const uint32_t a = std::max(state.SelectionFirst(), rf) - rf;
      const uint32_t b = std::min(state.SelectionLast(), rowLast) - rf;
      const int x0 = left + 3 * static_cast<int>(a) * cw;
      const int x1 = left + (3 * static_cast<int>(b) + 2) * cw;
      painter.fillRect(x0, top + 1, x1 - x0 + 1, lh - 1, selectionBackground);
    }
    // Each digit is drawn once, in the colour that would end up on top: the selection's over
    // the mark's over the plain one.
    uint32_t start = 0;
    // Splits the row into the longest runs of one ink. Plain and selected runs copy cached cells,
    // and runs in the mark draw glyphs over its fill.
    while (start < count) {
      const Ink ink = inkOf(rf + start);
      uint32_t end = start;
      while (end + 1 < count && inkOf(rf + end + 1) == ink) ++end;
      if (ink == kPlain || ink == kSelected) {
        const CellStrip& cells = ink == kPlain ? plain : selected;
        for (uint32_t j = start; j <= end; ++j) {
          DrawCell(painter, cells, left + 3 * static_cast<int>(j) * cw, top, bytes[rf + j]);
        }
      } else {
        painter.setPen(*inks[ink]);
        // A run of k bytes covers 3k - 1 characters, leaving out its trailing space.
        DrawChars(painter, l.charWidth, left + 3 * static_cast<int>(start) * cw, top,
                  line.constData() + 3 * start, 3 * static_cast<int>(end - start) + 2);
      }
      start = end + 1;
    }
  }
  // The outline is stroked after all row drawing, so no fill or cell drawn in the rows covers it.
  if (!mark.isEmpty()) {
    painter.setPen(markPen);
    painter.drawPolyline(mark);
  }
}

void HexPainter::DrawChars(QPainter& painter, qreal charWidth, int x, int top, const char* chars,
                           int count) {
  // The run buffers are members reused from call to call: sized to count first, then cut to the
  // glyphs actually kept.
  runGlyphs_.resize(count);
  runPositions_.resize(count);
  quint32* glyph = runGlyphs_.data();
  QPointF* position = runPositions_.data();
  qsizetype n = 0;
  for (int i = 0; i < count; ++i) {
    const auto c = static_cast<unsigned char>(chars[i]);
    // Spaces, control bytes and anything past 0x7E have no glyph table entry; they are skipped and
    // their cell stays empty.
    if (c <= 0x20 || c >= 0x7F) continue;
    glyph[n] = glyphs_[c];
    // Positions are relative to the run's origin, so character i sits at i * charWidth however
    // many were skipped before it.
    position[n] = QPointF(i * charWidth, 0);
    ++n;
  }
  if (n == 0) return;
  runGlyphs_.resize(n);
  runPositions_.resize(n);
  run_.setGlyphIndexes(runGlyphs_);
  run_.setPositions(runPositions_);
  // The origin's y is the baseline: the row top plus the font ascent.
  painter.drawGlyphRun(QPointF(x, top + ascent_), run_);
}

const HexPainter::CellStrip& HexPainter::Cells(CellStrip& strip, const HexLayout& layout, int chars,
                                               QColor topLine, QColor background, QColor text,
                                               const QPainter& target) {
  // A painter with no device is treated as ratio 1.
  const qreal ratio = target.device() != nullptr ? target.device()->devicePixelRatioF() : 1.0;
  const int width = chars * static_cast<int>(layout.charWidth);
  const int height = static_cast<int>(layout.lineHeight);
  // A strip is reused only when every input that shaped it matches; any difference redraws all 256
  // cells.
  if (!strip.image.isNull() && strip.fontSerial == fontSerial_ && strip.ratio == ratio &&
      strip.width == width && strip.height == height && strip.topLine == topLine &&
      strip.background == background && strip.text == text) {
    return strip;
  }
  strip.fontSerial = fontSerial_;
  strip.ratio = ratio;
  strip.width = width;
  strip.height = height;
  strip.topLine = topLine;
  strip.background = background;
  strip.text = text;
  // Sized in device pixels: 16 px cells at ratio 2 give 8192 px across, and the row height doubles
  // too. Setting the ratio on the image lets the drawing below use logical coordinates.
  strip.image = QImage(QSize(256 * width, height) * ratio, QImage::Format_RGB32);
  strip.image.setDevicePixelRatio(ratio);
  strip.image.fill(background);
  QPainter painter(&strip.image);
  // One pixel line along the top of all 256 cells.
  painter.fillRect(QRect(0, 0, 256 * width, 1), topLine);
  painter.setPen(text);
  for (int b = 0; b < 256; ++b) {
    char cell[2];
    if (chars == 2) {
      cell[0] = kHexDigits[b >> 4];
      cell[1] = kHexDigits[b & 0x0F];
    } else {
      // Bytes outside printable ASCII show as '.' in the character column.
      cell[0] = b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
    }
    // The same glyph placement as direct drawing, so copied cells match the glyphs drawn over the
    // mark.
    DrawChars(painter, layout.charWidth, b * width, 0, cell, chars);
  }
  return strip;
}

void HexPainter::DrawCell(QPainter& painter, const CellStrip& strip, int x, int top, uint8_t byte) {
  // The source is in the strip's device pixels, with byte b starting at b * width * ratio; the
  // target is in logical pixels.
  const QRectF source(byte * strip.width * strip.ratio, 0, strip.width * strip.ratio,
                      strip.height * strip.ratio);
  painter.drawImage(QRectF(x, top, strip.width, strip.height), strip.image, source);
}

}  // namespace tolvarex::app
