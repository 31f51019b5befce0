/*
 * Base of every engineer page. A canvas child carries the controls and is moved up to scroll, with
 * a bar on the right. Resizes and FitCanvasToControls feed heights into PageScroll, and SyncBar
 * copies that state into the bar with its signals blocked. Bar actions and the dialog's wheel
 * notches both go through ScrollPage. Read and Write log a header, a pass result and the elapsed
 * time. Read then builds a 0xFF block of the sheet's read size, saves it to the sheet's bin file
 * and passes it to LoadReadBlock.
 */
#include "sheet_page.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <vector>

#include "bin_file_name.h"
#include "engineer_log_owner.h"
#include "ini_file.h"
#include "ui_text.h"

namespace tolvarex::app {
namespace {

// Wheel turns belong to the engineer window, which scrolls the current page by whole notches.
class PageScrollBar final : public QScrollBar {
 public:
  using QScrollBar::QScrollBar;

 protected:
  // Ignored wheel events go on to the parent widgets.
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// Every other slider action becomes kOther, which Apply ignores.
PageScroll::Action ActionOf(int sliderAction) {
  switch (sliderAction) {
    case QAbstractSlider::SliderSingleStepSub:
      return PageScroll::Action::kLineUp;
    case QAbstractSlider::SliderSingleStepAdd:
      return PageScroll::Action::kLineDown;
    case QAbstractSlider::SliderPageStepSub:
      return PageScroll::Action::kPageUp;
    case QAbstractSlider::SliderPageStepAdd:
      return PageScroll::Action::kPageDown;
    case QAbstractSlider::SliderMove:
      return PageScroll::Action::kThumbTrack;
    default:
      return PageScroll::Action::kOther;
  }
}

}  // namespace

class SheetPage::CanvasWidget final : public QWidget {
 public:
  explicit CanvasWidget(SheetPage& page) : QWidget(&page), page_(page) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Drawing is left to PaintCanvas, which paints nothing in this class.
    page_.PaintCanvas(painter);
  }

 private:
  SheetPage& page_;
};

SheetPage::SheetPage(int sheet, EngineerLogOwner& log, const DialogUnits& units, int width,
                     int height, QWidget* parent)
    : QWidget(parent),
      sheet_(sheet),
      log_(log),
      units_(units),
      config_(ReadSheet(IniFile(kEngineerIniPath), sheet)) {
  // width and height are template units, turned into pixels here.
  const QRect full = units_.ToPixels(0, 0, width, height);
  fullHeight_ = full.height();
  canvas_ = new CanvasWidget(*this);
  canvas_->setGeometry(full);
  bar_ = new PageScrollBar(Qt::Vertical, this);
  // The bar stays hidden until the page is taller than its room.
  bar_->hide();
  connect(bar_, &QAbstractSlider::actionTriggered, this, [this](int action) {
    // During a drag, sliderPosition already holds the new thumb position when the action arrives.
    const int thumb = bar_->sliderPosition();
    ScrollPage(ActionOf(action), thumb);
  });
  resize(full.size());
}

SheetPage::~SheetPage() = default;

int32_t SheetPage::Language() const { return log_.LanguageFlag(); }

void SheetPage::PlaceButtons(bool withSync) {
  auto* write = Place<QPushButton>(kWriteButton, 62, 6, 50, 14);
  auto* read = Place<QPushButton>(kReadButton, 8, 6, 50, 14);
  write->setText(UiText(TextId::kEngineerWrite, Language()));
  read->setText(UiText(TextId::kEngineerRead, Language()));
  connect(write, &QPushButton::clicked, this, [this] { OnWrite(); });
  connect(read, &QPushButton::clicked, this, [this] { OnRead(); });
  if (withSync) {
    auto* sync = Place<QPushButton>(kSyncButton, 116, 6, 50, 14);
    sync->setText(UiText(TextId::kEngineerSync, Language()));
    // Sync stays off until the first Read.
    sync->setEnabled(false);
  }
  // Enter typed into a view must not run a command.
  for (QPushButton* button : canvas_->findChildren<QPushButton*>()) button->setAutoDefault(false);
}

void SheetPage::FitCanvasToControls() {
  QRect bounds;
  // Only the canvas's direct children count toward its size.
  for (const QWidget* control : canvas_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    bounds |= control->geometry();
  }
  // An 8-unit margin is kept past the last control.
  bounds.adjust(0, 0, units_.X(8), units_.Y(8));
  const QSize size = canvas_->size().expandedTo(QSize(bounds.right() + 1, bounds.bottom() + 1));
  // The canvas only grows; an unchanged size skips the scroll reset.
  if (size == canvas_->size()) return;
  canvas_->resize(size);
  fullHeight_ = size.height();
  scroll_.Resize(height(), fullHeight_);
  SyncBar();
}

void SheetPage::PaintCanvas(QPainter&) {}

void SheetPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Scroll state goes back to the top and the canvas to its origin together, so offset and canvas
  // position agree.
  scroll_.Resize(height(), fullHeight_);
  canvas_->move(0, 0);
  SyncBar();
}

void SheetPage::SyncBar() {
  const bool scrolls = scroll_.PositionLimit() > 0;
  const QSignalBlocker quiet(bar_);
  bar_->setRange(0, scroll_.PositionLimit());
  bar_->setPageStep(std::max(scroll_.PageSize(), 1));
  bar_->setSingleStep(std::max(scroll_.Line(), 1));
  bar_->setSliderPosition(scroll_.Position());
  // Both the slider and the value are set, so the thumb and the value match.
  bar_->setValue(scroll_.Position());
  const int barWidth = bar_->sizeHint().width();
  bar_->setGeometry(width() - barWidth, 0, barWidth, height());
  // The bar shows only when there is something to scroll.
  bar_->setVisible(scrolls);
  bar_->raise();
}

void SheetPage::ScrollPage(PageScroll::Action action, int thumbPosition) {
  const int down = scroll_.Apply(action, thumbPosition);
  // The canvas top always stands at minus the total offset.
  if (down != 0) canvas_->move(0, -scroll_.ContentOffset());
  SyncBar();
  update();
}

void SheetPage::OnWrite() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The tick is taken before the header, so the elapsed time covers the whole operation.
  const uint32_t start = log_.TickCount();
  log_.LogOperationHead(UiText(TextId::kWriteEngineerOr, Language()));
  log_.LogResult(UiText(TextId::kPass, Language()));
  log_.LogElapsed(start);
  QApplication::restoreOverrideCursor();
}

void SheetPage::OnRead() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const uint32_t start = log_.TickCount();
  log_.LogOperationHead(UiText(TextId::kReadEngineerOr, Language()));
  // Only page 2 shows a chip ID here.
  ReadChipId();
  // No writer is asked: what a read gives is the blank value throughout.
  const std::vector<uint8_t> block(static_cast<size_t>(config_.readOfBytes), 0xFF);
  log_.LogResult(UiText(TextId::kPass, Language()));
  log_.LogElapsed(start);
  QApplication::restoreOverrideCursor();

  compared_ = true;
  // Pages without Sync have no such control, hence the check.
  if (QWidget* sync = Control(kSyncButton)) sync->setEnabled(true);
  if (KindOfSheet(sheet_) == SheetKind::kBlock) Control(kWriteButton)->setEnabled(true);
  // The block is saved to its file before the views show it.
  SaveReadBlock(block);
  LoadReadBlock(block);
}

void SheetPage::SaveReadBlock(std::span<const uint8_t> block) const {
  // "Name" is read again at every Read; a name that is not a plain file name in the working
  // directory is treated as a file that cannot be created.
  const std::optional<std::string> name =
      BinFileName(ReadSheetName(IniFile(kEngineerIniPath), sheet_));
  // A name that is not a usable file name skips the save silently; a failed write is logged.
  if (!name) return;
  if (const std::optional<std::string> refused = WriteBinFile(*name, block)) {
    log_.LogNote(QString::fromStdString(*refused));
  }
}

}  // namespace tolvarex::app
