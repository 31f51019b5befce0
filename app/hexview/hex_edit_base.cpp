/*
 * Wraps a HexViewState in a QAbstractScrollArea: Qt input events become state calls, after which
 * the widget hands the viewport size to the state, mirrors the state's top row and horizontal
 * offset onto the scroll bars and schedules a repaint. Handlers that depend on geometry call
 * SyncClientSize before the state acts. Painting goes through HexPainter, straight to the viewport
 * or, in overlay mode, ANDed into a kept image, with the caret always drawn last on top. A timer
 * drives auto-scroll while the state reports it active.
 */
#include "hex_edit_base.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <climits>

#include "hex_font.h"

namespace tolvarex::app {

// Qt's name for a native Windows clipboard format called BinaryData; Copy writes it and Paste
// reads only it.
const char* const CHexEditBase::kBinaryDataMimeType =
    "application/x-qt-windows-mime;value=\"BinaryData\"";

namespace {

// Rounds the floating mouse position to whole pixels for the state.
HexPoint ToHexPoint(const QPointF& p) {
  const QPoint q = p.toPoint();
  return {q.x(), q.y()};
}

// Keys with no navigation meaning map to kOther; KeyDown still receives them.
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

// Ctrl with A, C or V; other modifiers held together with Ctrl do not prevent a match.
bool IsClipboardShortcut(const QKeyEvent* e) {
  if ((e->modifiers() & Qt::ControlModifier) == 0) return false;
  return e->key() == Qt::Key_A || e->key() == Qt::Key_C || e->key() == Qt::Key_V;
}

}  // namespace

CHexEditBase::CHexEditBase(QWidget* parent)
    : QAbstractScrollArea(parent), state_(std::make_unique<HexViewState>()) {
  // The painter gets the widget palette before any of the Set...Colors calls change single
  // colours.
  painter_.UsePalette(palette());

  setFocusPolicy(Qt::StrongFocus);
  // Every frame covers the whole client area, so Qt need not erase it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setCursor(Qt::IBeamCursor);
  // The font ChooseFixedFont picks is applied directly, without the fixed-pitch measurement
  // UseFont makes.
  ApplyFont(ChooseFixedFont());

  autoScrollTimer_.setInterval(HexViewState::kAutoScrollTickMs);
  connect(&autoScrollTimer_, &QTimer::timeout, this, &CHexEditBase::OnAutoScrollTick);
  // Gives the state a client size and the bars their ranges before the first resize event arrives.
  SyncClientSize();
  SyncScrollBars();
}

CHexEditBase::~CHexEditBase() = default;

void CHexEditBase::LoadBytes(const uint8_t* bytes, uint32_t length) {
  state_->LoadBytes(bytes, length);
  // The state's auto-scroll flag may differ after a load, so the timer is brought in line with it.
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
  // A false result means the count was clamped; the clamped count is still in use.
  if (!state_->SetRowBytes(count)) {
    qWarning("CHexEditBase: %u bytes a row clamped to %u", count, kMaxRowBytes);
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
  painter_.Colors().addressBackground = background;
  painter_.Colors().addressText = text;
  Redraw();
}

void CHexEditBase::SetHexColors(QColor background, QColor text) {
  painter_.Colors().hexBackground = background;
  painter_.Colors().hexText = text;
  Redraw();
}

void CHexEditBase::SetCharColors(QColor background, QColor text) {
  painter_.Colors().charBackground = background;
  painter_.Colors().charText = text;
  Redraw();
}

void CHexEditBase::SetBackgroundColor(QColor colour) {
  painter_.Colors().windowBackground = colour;
  Redraw();
}

void CHexEditBase::SetMarkColors(QColor outline, QColor fill, QColor text) {
  painter_.Colors().markOutline = outline;
  painter_.Colors().markFill = fill;
  painter_.Colors().markText = text;
  Redraw();
}

void CHexEditBase::SetMarkRange(uint32_t first, uint32_t last) {
  // No redraw here: the new mark shows with the next repaint.
  state_->SetMarkRange(first, last);
}

void CHexEditBase::SetOverlayPaint(bool on) {
  // The first overlaid frame combines with what shows now; a plain frame is painted straight
  // to the window and not kept, so it is drawn again here.
  if (on && !overlayPaint_) screen_ = RenderFrame();
  // Leaving overlay mode drops the kept image.
  if (!on) screen_ = QImage();
  overlayPaint_ = on;
}

void CHexEditBase::ScrollIntoView(uint32_t first, uint32_t last, bool redraw) {
  // The state needs the current size to know how many rows fit before it scrolls.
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
  std::optional<HexCopyData> data = state_->Copy();
  // Nothing reaches the clipboard when the state offers nothing to copy.
  if (!data) return;
  auto* mime = new QMimeData;
  mime->setData(kBinaryDataMimeType,
                QByteArray(reinterpret_cast<const char*>(data->binaryData.data()),
                           static_cast<qsizetype>(data->binaryData.size())));
  mime->setText(QString::fromLatin1(data->text.data(), static_cast<qsizetype>(data->text.size())));
  // The clipboard takes ownership of the QMimeData.
  QGuiApplication::clipboard()->setMimeData(mime);
}

void CHexEditBase::Paste() {
  // Read-only and empty controls take no paste, and only the BinaryData format is read; plain text
  // on the clipboard is ignored.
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
  if (MeasuresFixedPitch(font)) ApplyFont(font);
}

void CHexEditBase::ApplyFont(const QFont& font) {
  painter_.SetFont(font);
  // The state lays out in the painter's character width and line height, so both are refreshed
  // together with the font.
  state_->SetMetrics(painter_.CharWidth(), painter_.LineHeight());
}

void CHexEditBase::SyncClientSize() {
  const QSize size = viewport()->size();
  state_->SetClientSize(size.width(), size.height());
}

void CHexEditBase::SyncScrollBars() {
  SyncClientSize();
  state_->EnsureLayout();
  // Setting a bar's range or value can make Qt call scrollContentsBy; the flag stops that call
  // from writing half-updated bar values back into the state. The earlier value is restored, so a
  // nested call leaves the outer one still guarded.
  const bool nested = syncingScrollBars_;
  syncingScrollBars_ = true;
  {
    const HexLayout& l = state_->Layout();
    QScrollBar* bar = verticalScrollBar();
    // QScrollBar holds int values, so unsigned rows and offsets are clamped to INT_MAX.
    bar->setRange(0, static_cast<int>(std::min<uint32_t>(l.maxTopRow, INT_MAX)));
    // A page is the number of complete rows, at least one.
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
    // One horizontal step is one character width in pixels.
    bar->setSingleStep(static_cast<int>(l.charWidth));
    bar->setValue(static_cast<int>(std::min<uint32_t>(state_->HorizontalOffset(), INT_MAX)));
  }
  syncingScrollBars_ = nested;
}

void CHexEditBase::SyncAutoScrollTimer() {
  // start and stop are called only on a change, so a running timer is never restarted and its
  // interval is not reset.
  if (state_->AutoScrollActive() && !autoScrollTimer_.isActive()) {
    autoScrollTimer_.start();
  } else if (!state_->AutoScrollActive() && autoScrollTimer_.isActive()) {
    autoScrollTimer_.stop();
  }
}

// Only schedules a repaint of the viewport; the drawing happens in paintEvent.
void CHexEditBase::Redraw() { viewport()->update(); }

void CHexEditBase::OnAutoScrollTick() {
  // A tick that moved nothing needs no bar update or repaint; the timer is re-checked in every
  // case, since a tick can end auto-scroll.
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
    // Tab and Backtab without Ctrl or Alt go to the state first and then move focus, so Tab never
    // stays in the control; Shift+Tab and Backtab move backward.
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
  // Every key is accepted, so none passes on to the parent.
  event->accept();
  if (IsClipboardShortcut(event)) {
    switch (event->key()) {
      case Qt::Key_A:
        SelectAll();
        break;
      case Qt::Key_C:
        Copy();
        break;
      // Key_V is the only case left here.
      default:
        Paste();
        break;
    }
    return;
  }
  const bool shift = (event->modifiers() & Qt::ShiftModifier) != 0;
  SyncClientSize();
  // Navigation is applied before the typed character; a key held with Ctrl or Alt types nothing.
  state_->KeyDown(ToHexKey(event->key()), shift);
  bool typed = false;
  const QString text = event->text();
  if (text.size() == 1 && (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0) {
    // Char reports whether a digit was written; only then does changed go out.
    typed = state_->Char(text.at(0).unicode(), shift);
  }
  SyncScrollBars();
  Redraw();
  if (typed) emit changed();
}

void CHexEditBase::mousePressEvent(QMouseEvent* event) {
  // Only the left button acts; presses of other buttons are ignored.
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  SyncClientSize();
  const int drag = QApplication::startDragDistance();
  // The platform drag distance is passed as the threshold in both directions.
  state_->ButtonDown(ToHexPoint(event->position()), drag, drag);
  Redraw();
}

void CHexEditBase::mouseMoveEvent(QMouseEvent* event) {
  // Whether the left button is still down goes with every move.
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
  // Only the vertical wheel delta is used, in Qt's eighths of a degree.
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
    // The bars are resynced even when UseFont kept the old font.
    SyncScrollBars();
    Redraw();
  }
  QAbstractScrollArea::changeEvent(event);
}

// Accepting the event stops it from reaching a parent; the control opens no menu of its own.
void CHexEditBase::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

void CHexEditBase::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  SyncClientSize();
  // The base class resizes the viewport first, so the state relays out against the new size.
  state_->Relayout();
  SyncScrollBars();
}

void CHexEditBase::scrollContentsBy(int, int) {
  // Ignores the calls Qt makes while SyncScrollBars sets the bars.
  if (syncingScrollBars_) return;
  // Negative bar values are clamped to zero before the unsigned cast.
  state_->SetTopRow(static_cast<uint32_t>(std::max(0, verticalScrollBar()->value())));
  state_->SetHorizontalOffset(horizontalScrollBar()->value());
  Redraw();
}

void CHexEditBase::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  // Plain mode paints straight to the viewport and keeps no copy.
  if (!overlayPaint_) {
    PaintFrame(painter);
  } else {
    QImage frame = RenderFrame();
    // A frame of the kept image's size is ANDed into it; otherwise, for example after a resize,
    // the new frame replaces the kept image.
    if (!frame.isNull() && screen_.size() == frame.size()) {
      QPainter screen(&screen_);
      screen.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      screen.drawImage(0, 0, frame);
    } else {
      screen_ = std::move(frame);
    }
    painter.drawImage(0, 0, screen_);
  }
  // Over the frame, never in it: an overlaid frame would keep every caret it ever showed.
  HexPainter::PaintCaret(painter, *state_);
}

QImage CHexEditBase::RenderFrame() {
  // The image is sized in device pixels and tagged with the ratio, so drawing it at 0,0 covers the
  // viewport exactly on high-DPI screens.
  const qreal ratio = viewport()->devicePixelRatioF();
  QImage frame(viewport()->size() * ratio, QImage::Format_RGB32);
  // An image that could not be allocated is returned null without painting.
  if (frame.isNull()) return frame;
  frame.setDevicePixelRatio(ratio);
  QPainter painter(&frame);
  PaintFrame(painter);
  return frame;
}

void CHexEditBase::PaintFrame(QPainter& painter) {
  // The layout is refreshed against the current viewport size before every frame.
  SyncClientSize();
  state_->EnsureLayout();
  painter_.PaintFrame(painter, *state_, viewport()->size());
}

}  // namespace tolvarex::app
