/*
 * Shows the request form in a scroll area. On each paint the form is redrawn into an off-screen
 * image at least as large as the viewport and 100 by kRequestFormRows character cells, and the
 * part at the scroll bars' values is copied out. Resizing refits the image and the bars; scrolling
 * only asks for a repaint. Bar actions are re-stepped so that a line moves one cell and a page
 * thirty cells.
 */
#include "pre_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "request_form_layout.h"

namespace tolvarex::app {
namespace {

// Cells moved by one page action, whatever the viewport's height.
constexpr int kPageUnits = 30;
// Wide enough for the frame's right edge (column 95) with a margin.
constexpr int kFormColumns = 100;

}  // namespace

// Example: with 16-pixel rows and the vertical bar at 100, a page-down gives 100 + 30 * 16 = 580,
// which OnScrollAction then clamps to the bar's maximum.
int PreviewScrollPosition(QAbstractSlider::SliderAction action, int position, int draggedTo,
                          int unit) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      return position + unit;
    case QAbstractSlider::SliderSingleStepSub:
      return position - unit;
    case QAbstractSlider::SliderPageStepAdd:
      return position + kPageUnits * unit;
    case QAbstractSlider::SliderPageStepSub:
      return position - kPageUnits * unit;
    case QAbstractSlider::SliderMove:
      return draggedTo;
    default:
      return position;
  }
}

CPreView::CPreView(const WriterContext& record, const BodyInfo* part, QWidget* parent)
    : QAbstractScrollArea(parent), record_(record), part_(part) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Every paint covers the whole viewport from the image: nothing to erase first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setAutoFillBackground(false);

  font_ = RequestFormFont(logicalDpiY());
  cell_ = RequestFormCell(font_);
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { OnScrollAction(verticalScrollBar(), action, cell_.height()); });
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
          [this](int action) { OnScrollAction(horizontalScrollBar(), action, cell_.width()); });
  FitSurface();
}

void CPreView::OnScrollAction(QAbstractSlider* bar, int action, int unit) {
  // The bar has moved its slider by its own steps already; the preview's steps replace them.
  const int wanted = PreviewScrollPosition(static_cast<QAbstractSlider::SliderAction>(action),
                                           bar->value(), bar->sliderPosition(), unit);
  // The result can leave the range, e.g. below 0 after a line-up at the top, hence the clamp.
  bar->setSliderPosition(std::clamp(wanted, bar->minimum(), bar->maximum()));
}

void CPreView::FitSurface() {
  const QSize view = viewport()->size();
  const QSize wanted(std::max(view.width(), kFormColumns * cell_.width()),
                     std::max(view.height(), kRequestFormRows * cell_.height()));
  // A new image is made only when the wanted size changes; otherwise the old one is kept and
  // repainted.
  if (surface_.size() != wanted) surface_ = QImage(wanted, QImage::Format_RGB32);
  verticalScrollBar()->setSingleStep(cell_.height());
  verticalScrollBar()->setPageStep(std::max(1, view.height()));
  // The range is how far the image overhangs the viewport, zero when the viewport is larger.
  verticalScrollBar()->setRange(0, std::max(0, wanted.height() - view.height()));
  horizontalScrollBar()->setSingleStep(cell_.width());
  horizontalScrollBar()->setPageStep(std::max(1, view.width()));
  horizontalScrollBar()->setRange(0, std::max(0, wanted.width() - view.width()));
}

void CPreView::RenderSurface() {
  surface_.fill(Qt::white);
  QPainter painter(&surface_);
  painter.setFont(font_);
  DrawRequestForm(painter, record_, part_, cell_.width(), cell_.height());
}

void CPreView::paintEvent(QPaintEvent*) {
  RenderSurface();
  QPainter painter(viewport());
  painter.drawImage(QPoint(0, 0), surface_,
                    QRect(QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value()),
                          viewport()->size()));
}

void CPreView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  FitSurface();
}

void CPreView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace tolvarex::app
