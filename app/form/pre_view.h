#pragma once
// The on-screen preview of the request form: the whole form is drawn into an off-screen image
// on every paint and the visible part copied to the window in one step, so scrolling never
// shows a half-drawn or erased window.
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QFont>
#include <QImage>

#include "tolvarex/tolvarex.h"

namespace tolvarex::app {

// Scroll position after a scroll-bar action, before it is clamped to the range: one unit per
// line, 30 units per page, a dragged thumb where it was dropped; every other action (to the
// start, to the end) keeps the position.
[[nodiscard]] int PreviewScrollPosition(QAbstractSlider::SliderAction action, int position,
                                        int draggedTo, int unit);

class CPreView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Keeps references to record and part: both must outlive the preview.
  CPreView(const WriterContext& record, const BodyInfo* part, QWidget* parent = nullptr);
  CPreView(const CPreView&) = delete;
  CPreView& operator=(const CPreView&) = delete;

  [[nodiscard]] int CellWidth() const { return cell_.width(); }
  [[nodiscard]] int CellHeight() const { return cell_.height(); }
  [[nodiscard]] const QFont& FormFont() const { return font_; }
  // The off-screen image as the last paint left it.
  [[nodiscard]] const QImage& Surface() const { return surface_; }
  // Redraws the whole form into the off-screen image.
  void RenderSurface();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void FitSurface();
  void OnScrollAction(QAbstractSlider* bar, int action, int unit);

  const WriterContext& record_;
  const BodyInfo* part_;
  QFont font_;
  QSize cell_;
  QImage surface_;
};

}  // namespace tolvarex::app
