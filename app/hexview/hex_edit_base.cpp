#include "hex_edit_base.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>

#include "hex_font.h"

using tolvarex::HexKey;
using tolvarex::HexLayout;
using tolvarex::HexPoint;

const char* const CHexEditBase::kBinaryDataMimeType =
    "application/x-qt-windows-mime;value=\"BinaryData\"";

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Drawing is clipped to the text area widened by this much on the left and right.
constexpr int kClipWiden = 2;

HexPoint ToHexPoint(const QPointF& p) {
  const QPoint q = p.toPoint();
  return {q.x(), q.y()};
}

HexKey ToHexKey(int key) {
  switch (key) {
    case Qt::Key_PageUp:
      return HexKey::kPageUp;
    case Qt::Key_PageDown:
      return HexKey::kPageDown;
    case Qt::Key_End:
      return HexKey::kEnd;
    case Qt::Key_Home:
      return HexKey::kHome;
    case Qt::Key_Left:
      return HexKey::kLeft;
    case Qt::Key_Right:
      return HexKey::kRight;
    case Qt::Key_Up:
      return HexKey::kUp;
    case Qt::Key_Down:
      return HexKey::kDown;
    default:
      return HexKey::kOther;
  }
}

bool IsClipboardShortcut(const QKeyEvent* e) {
  if ((e->modifiers() & Qt::ControlModifier) == 0) return false;
  return e->key() == Qt::Key_A || e->key() == Qt::Key_C || e->key() == Qt::Key_V;
}

}  // namespace

CHexEditBase::CHexEditBase(QWidget* parent)
    : QAbstractScrollArea(parent), state_(std::make_unique<tolvarex::HexViewState>()) {
  const QPalette& system = palette();
  colors_.selectionTextUnfocused = system.color(QPalette::Active, QPalette::WindowText);
  colors_.selectionBackgroundUnfocused = system.color(QPalette::Active, QPalette::Button);
  colors_.selectionTextFocused = system.color(QPalette::Active, QPalette::HighlightedText);
  colors_.selectionBackgroundFocused = system.color(QPalette::Active, QPalette::Highlight);

  setFocusPolicy(Qt::StrongFocus);
  // Every frame covers the whole client area, so Qt need not erase it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setCursor(Qt::IBeamCursor);
  ApplyFont(tolvarex::ChooseFixedFont());

  autoScrollTimer_.setInterval(tolvarex::HexViewState::kAutoScrollTickMs);
  connect(&autoScrollTimer_, &QTimer::timeout, this, &CHexEditBase::OnAutoScrollTick);
  SyncClientSize();
  SyncScrollBars();
}

CHexEditBase::~CHexEditBase() = default;

void CHexEditBase::LoadBytes(const uint8_t* bytes, uint32_t length) {
  state_->LoadBytes(bytes, length);
  SyncAutoScrollTimer();
  SyncScrollBars();
  Redraw();
}

uint32_t CHexEditBase::ReadBytes(uint8_t* destination, uint32_t capacity) const {
  return state_->ReadBytes(destination, capacity);
}

void CHexEditBase::SetReadOnly(bool readOnly, bool redraw) {
  state_->SetReadOnly(readOnly);
  if (redraw) Redraw();
}

void CHexEditBase::SetRowBytes(uint32_t count) {
  if (!state_->SetRowBytes(count)) {
    qWarning("CHexEditBase: %u bytes a row clamped to %u", count, tolvarex::kMaxRowBytes);
  }
  SyncScrollBars();
  Redraw();
}

void CHexEditBase::SetAddressDigits(uint32_t count) {
  state_->SetAddressDigits(count);
  SyncScrollBars();
  Redraw();
}

void CHexEditBase::ShowAddressColumn(bool shown) {
  state_->ShowAddressColumn(shown);
  SyncScrollBars();
  Redraw();
}

void CHexEditBase::ShowCharColumn(bool shown) {
  state_->ShowCharColumn(shown);
  SyncScrollBars();
  Redraw();
}

void CHexEditBase::SetAddressColors(QColor background, QColor text) {
  colors_.addressBackground = background;
  colors_.addressText = text;
  Redraw();
}

void CHexEditBase::SetHexColors(QColor background, QColor text) {
  colors_.hexBackground = background;
  colors_.hexText = text;
  Redraw();
}

void CHexEditBase::SetCharColors(QColor background, QColor text) {
  colors_.charBackground = background;
  colors_.charText = text;
  Redraw();
}

void CHexEditBase::SetBackgroundColor(QColor colour) {
  colors_.windowBackground = colour;
  Redraw();
}

void CHexEditBase::SetMarkColors(QColor outline, QColor fill, QColor text) {
  colors_.markOutline = outline;
  colors_.markFill = fill;
  colors_.markText = text;
  Redraw();
}

void CHexEditBase::SetMarkRange(uint32_t first, uint32_t last) {
  state_->SetMarkRange(first, last);
}

void CHexEditBase::SetOverlayPaint(bool on) {
  // The first overlaid frame combines with what shows now; a plain frame is painted straight
  // to the window and not kept, so it is drawn again here.
  if (on && !overlayPaint_) screen_ = RenderFrame();
  if (!on) screen_ = QImage();
  overlayPaint_ = on;
}

void CHexEditBase::ScrollIntoView(uint32_t first, uint32_t last, bool redraw) {
  SyncClientSize();
  state_->ScrollIntoView(first, last);
  SyncScrollBars();
  if (redraw) Redraw();
}

void CHexEditBase::PlaceCaret(uint32_t position, bool highDigit) {
  SyncClientSize();
  state_->PlaceCaret(position, highDigit);
  Redraw();
}

void CHexEditBase::Copy() {
  std::optional<tolvarex::HexCopyData> data = state_->Copy();
  if (!data) return;
  auto* mime = new QMimeData;
  mime->setData(kBinaryDataMimeType,
                QByteArray(reinterpret_cast<const char*>(data->binaryData.data()),
                           static_cast<qsizetype>(data->binaryData.size())));
  mime->setText(QString::fromLatin1(data->text.data(), static_cast<qsizetype>(data->text.size())));
  QGuiApplication::clipboard()->setMimeData(mime);
}

void CHexEditBase::Paste() {
  if (state_->ReadOnly() || !state_->HasBytes()) return;
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (mime == nullptr || !mime->hasFormat(kBinaryDataMimeType)) return;
  const QByteArray block = mime->data(kBinaryDataMimeType);
  const uint32_t written = state_->Paste(std::span<const uint8_t>(
      reinterpret_cast<const uint8_t*>(block.constData()), static_cast<size_t>(block.size())));
  SyncScrollBars();
  Redraw();
  if (written > 0) emit changed();
}

void CHexEditBase::SelectAll() {
  if (state_->SelectAll()) Redraw();
}

void CHexEditBase::UseFont(const QFont& font) {
  if (tolvarex::MeasuresFixedPitch(font)) ApplyFont(font);
}

void CHexEditBase::ApplyFont(const QFont& font) {
  QFont f = font;
  f.setKerning(false);
  // Caret, selection and mark sit at whole multiples of the character width; text drawn with
  // this font must advance by exactly that much too.
  const qreal advance = QFontMetricsF(f).horizontalAdvance(QLatin1Char('0'));
  const int charWidth = std::max(1, qRound(advance));
  if (qAbs(advance - charWidth) > 1e-3) {
    f.setLetterSpacing(QFont::AbsoluteSpacing, charWidth - advance);
  }
  const QFontMetrics metrics(f);
  viewFont_ = f;
  ascent_ = metrics.ascent();
  rawFont_ = QRawFont::fromFont(f);
  QString printable;
  for (char c = 0x20; c < 0x7F; ++c) printable.append(QLatin1Char(c));
  const QList<quint32> indexes = rawFont_.glyphIndexesForString(printable);
  glyphs_.fill(0);
  for (qsizetype i = 0; i < indexes.size() && i < printable.size(); ++i) {
    glyphs_[static_cast<size_t>(0x20 + i)] = indexes[i];
  }
  run_.setRawFont(rawFont_);
  ++fontSerial_;
  state_->SetMetrics(static_cast<uint32_t>(charWidth),
                     static_cast<uint32_t>(std::max(1, metrics.height())));
}

void CHexEditBase::SyncClientSize() {
  const QSize size = viewport()->size();
  state_->SetClientSize(size.width(), size.height());
}

void CHexEditBase::SyncScrollBars() {
  SyncClientSize();
  state_->EnsureLayout();
  const bool nested = syncingScrollBars_;
  syncingScrollBars_ = true;
  {
    const HexLayout& l = state_->Layout();
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::min<uint32_t>(l.maxTopRow, INT_MAX)));
    bar->setPageStep(static_cast<int>(std::max<uint32_t>(l.completeRows, 1)));
    bar->setSingleStep(1);
    bar->setValue(static_cast<int>(std::min<uint32_t>(state_->TopRow(), INT_MAX)));
  }
  {
    // The vertical bar may have appeared or gone and changed the client width.
    SyncClientSize();
    state_->EnsureLayout();
    const HexLayout& l = state_->Layout();
    QScrollBar* bar = horizontalScrollBar();
    bar->setRange(0, static_cast<int>(std::min<uint32_t>(l.maxOffset, INT_MAX)));
    bar->setPageStep(std::max(1, l.textArea.Width()));
    bar->setSingleStep(static_cast<int>(l.charWidth));
    bar->setValue(static_cast<int>(std::min<uint32_t>(state_->HorizontalOffset(), INT_MAX)));
  }
  syncingScrollBars_ = nested;
}

void CHexEditBase::SyncAutoScrollTimer() {
  if (state_->AutoScrollActive() && !autoScrollTimer_.isActive()) {
    autoScrollTimer_.start();
  } else if (!state_->AutoScrollActive() && autoScrollTimer_.isActive()) {
    autoScrollTimer_.stop();
  }
}

void CHexEditBase::Redraw() { viewport()->update(); }

void CHexEditBase::OnAutoScrollTick() {
  if (state_->AutoScrollTick()) {
    SyncScrollBars();
    Redraw();
  }
  SyncAutoScrollTimer();
}

bool CHexEditBase::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    // Ctrl+A, C and V belong to the view even where the window binds them to actions.
    if (IsClipboardShortcut(static_cast<QKeyEvent*>(event))) {
      event->accept();
      return true;
    }
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
      const bool shift = (key->modifiers() & Qt::ShiftModifier) != 0;
      state_->KeyDown(HexKey::kTab, shift);
      focusNextPrevChild(key->key() == Qt::Key_Tab && !shift);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void CHexEditBase::keyPressEvent(QKeyEvent* event) {
  event->accept();
  if (IsClipboardShortcut(event)) {
    switch (event->key()) {
      case Qt::Key_A:
        SelectAll();
        break;
      case Qt::Key_C:
        Copy();
        break;
      default:
        Paste();
        break;
    }
    return;
  }
  const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
  SyncClientSize();
  state_->KeyDown(ToHexKey(event->key()), shift);
  bool typed = false;
  const QString text = event->text();
  if (text.size() == 1 && (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
    typed = state_->Char(text.at(0).unicode(), shift);
  }
  SyncScrollBars();
  Redraw();
  if (typed) emit changed();
}

void CHexEditBase::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  SyncClientSize();
  const int drag = QApplication::startDragDistance();
  state_->ButtonDown(ToHexPoint(event->position()), drag, drag);
  Redraw();
}

void CHexEditBase::mouseMoveEvent(QMouseEvent* event) {
  state_->MouseMove(ToHexPoint(event->position()), (event->buttons() & Qt::LeftButton) != 0);
  SyncAutoScrollTimer();
  Redraw();
}

void CHexEditBase::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  state_->ButtonUp();
  SyncAutoScrollTimer();
  Redraw();
}

void CHexEditBase::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  SyncClientSize();
  state_->DoubleClick(ToHexPoint(event->position()));
  Redraw();
}

void CHexEditBase::wheelEvent(QWheelEvent* event) {
  event->accept();
  SyncClientSize();
  state_->Wheel(event->angleDelta().y());
  SyncScrollBars();
  Redraw();
}

void CHexEditBase::focusInEvent(QFocusEvent* event) {
  state_->SetFocused(true);
  Redraw();
  QAbstractScrollArea::focusInEvent(event);
}

void CHexEditBase::focusOutEvent(QFocusEvent* event) {
  state_->SetFocused(false);
  Redraw();
  QAbstractScrollArea::focusOutEvent(event);
}

void CHexEditBase::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // A dialog hands its proportional font to every child; UseFont keeps ours then.
    UseFont(font());
    SyncScrollBars();
    Redraw();
  }
  QAbstractScrollArea::changeEvent(event);
}

void CHexEditBase::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void CHexEditBase::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  SyncClientSize();
  state_->Relayout();
  SyncScrollBars();
}

void CHexEditBase::scrollContentsBy(int, int) {
  if (syncingScrollBars_) return;
  state_->SetTopRow(static_cast<uint32_t>(std::max(0, verticalScrollBar()->value())));
  state_->SetHorizontalOffset(horizontalScrollBar()->value());
  Redraw();
}

void CHexEditBase::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  if (!overlayPaint_) {
    PaintFrame(painter);
  } else {
    QImage frame = RenderFrame();
    if (!frame.isNull() && screen_.size() == frame.size()) {
      QPainter screen(&screen_);
      screen.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      screen.drawImage(0, 0, frame);
    } else {
      screen_ = std::move(frame);
    }
    painter.drawImage(0, 0, screen_);
  }
  // The caret inverts what is on screen and is never part of an overlaid frame.
  if (const std::optional<tolvarex::HexRect> box = state_->CaretBox()) {
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    painter.fillRect(QRect(box->left, box->top, box->Width(), box->Height()), Qt::white);
  }
}

QImage CHexEditBase::RenderFrame() {
  const qreal ratio = viewport()->devicePixelRatioF();
  QImage frame(viewport()->size() * ratio, QImage::Format_RGB32);
  if (frame.isNull()) return frame;
  frame.setDevicePixelRatio(ratio);
  QPainter painter(&frame);
  PaintFrame(painter);
  return frame;
}

void CHexEditBase::PaintFrame(QPainter& painter) {
  SyncClientSize();
  state_->EnsureLayout();
  const HexLayout& l = state_->Layout();
  const tolvarex::HexRect& text = l.textArea;
  const QRect client(QPoint(0, 0), viewport()->size());
  const QRect clip(text.left - kClipWiden, text.top, text.Width() + 2 * kClipWiden, text.Height());
  if (!state_->HasBytes()) {
    painter.fillRect(client, colors_.windowBackground);
    return;
  }

  const int offset = static_cast<int>(state_->HorizontalOffset());
  const QRect addressFill =
      state_->AddressColumnShown()
          ? QRect(text.left - offset, text.top,
                  static_cast<int>(l.addressWidth) - tolvarex::kColumnGap, text.Height()) &
                clip
          : QRect();
  const int hexLeft = text.left + static_cast<int>(l.hexX) - offset;
  const QRect hexFill =
      QRect(hexLeft, text.top, static_cast<int>(l.hexWidth) - tolvarex::kColumnGap, text.Height()) &
      clip;
  const int charLeft = text.left + static_cast<int>(l.charX) - offset;
  const QRect charFill =
      state_->CharColumnShown()
          ? QRect(charLeft, text.top, static_cast<int>(l.charColumnWidth), text.Height()) & clip
          : QRect();
  // The columns cover most of the frame; filling only what they leave saves a full-frame fill.
  QRegion background(client);
  for (const QRect& r : {addressFill, hexFill, charFill}) {
    if (!r.isEmpty()) background -= r;
  }
  for (const QRect& r : background) painter.fillRect(r, colors_.windowBackground);
  painter.setClipRect(clip);

  const uint64_t first = uint64_t{state_->TopRow()} * l.rowBytes;
  const uint64_t last =
      std::min<uint64_t>(first + uint64_t{l.visibleRows} * l.rowBytes, state_->Length() - 1);
  const int lh = static_cast<int>(l.lineHeight);
  const int cw = static_cast<int>(l.charWidth);
  const std::span<const uint8_t> bytes = state_->Bytes();
  // Rows drawn: those whose first byte is not past `last`, and no more than fit.
  uint32_t rows = 0;
  while (rows < l.visibleRows && first + uint64_t{rows} * l.rowBytes <= last) ++rows;

  if (state_->AddressColumnShown()) {
    if (!addressFill.isEmpty()) painter.fillRect(addressFill, colors_.addressBackground);
    painter.setPen(colors_.addressText);
    std::array<char, 32> line{};
    for (uint32_t r = 0; r < rows; ++r) {
      const uint64_t rowFirst = first + uint64_t{r} * l.rowBytes;
      const int n =
          std::snprintf(line.data(), line.size(), "%0*llX", static_cast<int>(l.addressDigits),
                        static_cast<unsigned long long>(rowFirst));
      DrawChars(painter, text.left - offset, text.top + static_cast<int>(r) * lh, line.data(),
                std::clamp(n, 0, 31));
    }
  }

  if (!hexFill.isEmpty()) painter.fillRect(hexFill, colors_.hexBackground);
  PaintHexColumn(painter, static_cast<uint32_t>(first), rows, hexLeft);

  if (state_->CharColumnShown()) {
    if (!charFill.isEmpty()) painter.fillRect(charFill, colors_.charBackground);
    const CellStrip& cells = Cells(charCells_, 1, colors_.charBackground, colors_.charBackground,
                                   colors_.charText, painter);
    for (uint32_t r = 0; r < rows; ++r) {
      const uint64_t rowFirst = first + uint64_t{r} * l.rowBytes;
      const uint64_t rowLast = std::min<uint64_t>(rowFirst + l.rowBytes - 1, last);
      const int top = text.top + static_cast<int>(r) * lh;
      for (uint64_t i = rowFirst; i <= rowLast; ++i) {
        DrawCell(painter, cells, charLeft + static_cast<int>(i - rowFirst) * cw, top, bytes[i]);
      }
    }
  }
}

void CHexEditBase::PaintHexColumn(QPainter& painter, uint32_t first, uint32_t rows, int left) {
  const HexLayout& l = state_->Layout();
  const tolvarex::HexRect& text = l.textArea;
  const int lh = static_cast<int>(l.lineHeight);
  const int cw = static_cast<int>(l.charWidth);
  const std::span<const uint8_t> bytes = state_->Bytes();
  const uint32_t length = state_->Length();

  QPolygon mark;
  if (state_->HasMark()) {
    for (const HexPoint& p : state_->MarkShape()) mark << QPoint(p.x, p.y);
  }
  const QPen markPen(colors_.markOutline, 1);
  if (!mark.isEmpty()) {
    painter.setPen(markPen);
    painter.setBrush(colors_.markFill);
    painter.drawPolygon(mark);
    painter.setBrush(Qt::NoBrush);
  }

  const bool focused = state_->Focused();
  const QColor& selectionText =
      focused ? colors_.selectionTextFocused : colors_.selectionTextUnfocused;
  const QColor& selectionBackground =
      focused ? colors_.selectionBackgroundFocused : colors_.selectionBackgroundUnfocused;
  const bool hasMark = state_->HasMark();
  const bool hasSelection = state_->HasSelection();
  // kSelectedOnMark: selected, with the mark's fill showing in the row's top pixel line.
  enum Ink { kPlain, kMarked, kSelectedOnMark, kSelected };
  auto inkOf = [&](uint32_t i) {
    const bool marked = hasMark && state_->MarkFirst() <= i && i <= state_->MarkLast();
    if (hasSelection && state_->SelectionFirst() <= i && i <= state_->SelectionLast()) {
      return marked ? kSelectedOnMark : kSelected;
    }
    return marked ? kMarked : kPlain;
  };
  const QColor* inks[] = {&colors_.hexText, &colors_.markText, &selectionText};

  // Away from the mark every digit lies on a known background, so ready-made cells can be
  // copied for it; glyphs are drawn one by one only over the mark.
  const CellStrip& plain =
      Cells(hexCells_, 2, colors_.hexBackground, colors_.hexBackground, colors_.hexText, painter);
  const CellStrip& selected = hasSelection ? Cells(selectedCells_, 2, colors_.hexBackground,
                                                   selectionBackground, selectionText, painter)
                                           : plain;
  QByteArray line(static_cast<qsizetype>(3 * l.rowBytes), ' ');
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t rf = first + r * l.rowBytes;
    const uint32_t count = std::min(l.rowBytes, length - rf);
    for (uint32_t j = 0; j < count; ++j) {
      line[3 * j] = kHexDigits[bytes[rf + j] >> 4];
      line[3 * j + 1] = kHexDigits[bytes[rf + j] & 0x0F];
    }
    const int top = text.top + static_cast<int>(r) * lh;
    const uint32_t rowLast = rf + count - 1;

    if (hasSelection && state_->SelectionFirst() <= rowLast && state_->SelectionLast() >= rf) {
      const uint32_t a = std::max(state_->SelectionFirst(), rf) - rf;
      const uint32_t b = std::min(state_->SelectionLast(), rowLast) - rf;
      const int x0 = left + 3 * static_cast<int>(a) * cw;
      const int x1 = left + (3 * static_cast<int>(b) + 2) * cw;
      painter.fillRect(x0, top + 1, x1 - x0 + 1, lh - 1, selectionBackground);
    }
    // Each digit is drawn once, in the colour that would end up on top: the selection's over
    // the mark's over the plain one.
    uint32_t start = 0;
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
        DrawChars(painter, left + 3 * static_cast<int>(start) * cw, top,
                  line.constData() + 3 * start, 3 * static_cast<int>(end - start) + 2);
      }
      start = end + 1;
    }
  }
  if (!mark.isEmpty()) {
    painter.setPen(markPen);
    painter.drawPolyline(mark);
  }
}

void CHexEditBase::DrawChars(QPainter& painter, int x, int top, const char* chars, int count) {
  const qreal cw = state_->Layout().charWidth;
  runGlyphs_.resize(count);
  runPositions_.resize(count);
  quint32* glyph = runGlyphs_.data();
  QPointF* position = runPositions_.data();
  qsizetype n = 0;
  for (int i = 0; i < count; ++i) {
    const auto c = static_cast<unsigned char>(chars[i]);
    if (c <= 0x20 || c >= 0x7F) continue;
    glyph[n] = glyphs_[c];
    position[n] = QPointF(i * cw, 0);
    ++n;
  }
  if (n == 0) return;
  runGlyphs_.resize(n);
  runPositions_.resize(n);
  run_.setGlyphIndexes(runGlyphs_);
  run_.setPositions(runPositions_);
  painter.drawGlyphRun(QPointF(x, top + ascent_), run_);
}

const CHexEditBase::CellStrip& CHexEditBase::Cells(CellStrip& strip, int chars, QColor topLine,
                                                   QColor background, QColor text,
                                                   const QPainter& target) {
  const qreal ratio = target.device() != nullptr ? target.device()->devicePixelRatioF() : 1.0;
  const int width = chars * static_cast<int>(state_->Layout().charWidth);
  const int height = static_cast<int>(state_->Layout().lineHeight);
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
  strip.image = QImage(QSize(256 * width, height) * ratio, QImage::Format_RGB32);
  strip.image.setDevicePixelRatio(ratio);
  strip.image.fill(background);
  QPainter painter(&strip.image);
  painter.fillRect(QRect(0, 0, 256 * width, 1), topLine);
  painter.setPen(text);
  for (int b = 0; b < 256; ++b) {
    char cell[2];
    if (chars == 2) {
      cell[0] = kHexDigits[b >> 4];
      cell[1] = kHexDigits[b & 0x0F];
    } else {
      cell[0] = b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
    }
    DrawChars(painter, b * width, 0, cell, chars);
  }
  return strip;
}

void CHexEditBase::DrawCell(QPainter& painter, const CellStrip& strip, int x, int top,
                            uint8_t byte) {
  const QRectF source(byte * strip.width * strip.ratio, 0, strip.width * strip.ratio,
                      strip.height * strip.ratio);
  painter.drawImage(QRectF(x, top, strip.width, strip.height), strip.image, source);
}
