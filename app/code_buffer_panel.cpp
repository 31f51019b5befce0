#include "code_buffer_panel.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <algorithm>

#include "code_image.h"
#include "control_ids.h"
#include "front/image_checksum.h"
#include "hex_edit_base.h"
#include "log_format.h"

namespace tolvarex::app {
namespace {

// The frame's rectangle in the parent's dialog units.
constexpr QRect kPanel(79, 70, 416, 119);

}  // namespace

CodeBufferPanel::CodeBufferPanel(QWidget* parent, const DialogUnits& units)
    : QGroupBox(parent), units_(units) {
  setObjectName(QString::number(ids::kCodeGroup));
  setGeometry(units_.ToPixels(kPanel.x(), kPanel.y(), kPanel.width(), kPanel.height()));
  designed_ = size();

  codeView_ = Place<CHexEditBase>(ids::kCodeView, 87, 82, 400, 83);
  Place<QLabel>(ids::kFilePathLabel, 87, 169, 36, 8);
  Place<QLabel>(ids::kFileSizeLabel, 320, 169, 38, 8);
  Place<QLabel>(ids::kCheckSumLabel, 405, 169, 40, 8);
  Place<QLineEdit>(ids::kFilePathText, 124, 167, 191, 14)->setReadOnly(true);
  auto* progress = Place<QProgressBar>(ids::kProgress, 124, 167, 191, 14);
  progress->setRange(0, 100);
  progress->setTextVisible(false);
  progress->hide();
  Place<QLineEdit>(ids::kFileSizeText, 360, 167, 40, 14)->setReadOnly(true);
  Place<QLineEdit>(ids::kCheckSumText, 447, 167, 40, 14)->setReadOnly(true);

  codeView_->ShowAddressColumn(true);
  codeView_->SetAddressDigits(6);
  codeView_->ShowCharColumn(true);
  codeView_->SetRowBytes(16);
  const QColor grey(200, 200, 200);
  codeView_->SetBackgroundColor(grey);
  codeView_->SetAddressColors(grey, Qt::black);
  codeView_->SetHexColors(grey, Qt::black);
  codeView_->SetCharColors(grey, Qt::black);
  codeView_->SetReadOnly(true, false);
  codeView_->LoadBytes(nullptr, 0);
}

template <class Widget>
Widget* CodeBufferPanel::Place(int id, int x, int y, int width, int height) {
  // Placed in the parent's units and moved by the panel's pixel origin, so every control lands
  // on the pixel it would have as the parent's own child.
  auto* control = new Widget(this);
  control->setObjectName(QString::number(id));
  control->setGeometry(units_.ToPixels(x, y, width, height).translated(-pos()));
  slots_.insert(id, control->geometry());
  return control;
}

std::vector<uint8_t> CodeBufferPanel::ReadBuffer() const {
  std::vector<uint8_t> bytes(BufferLength());
  if (!bytes.empty()) {
    (void)codeView_->ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  return bytes;
}

uint32_t CodeBufferPanel::BufferLength() const {
  uint8_t probe = 0;
  return codeView_->ReadBytes(&probe, 0);
}

void CodeBufferPanel::ShowBuffer(std::span<const uint8_t> bytes, const QString& source) {
  codeView_->LoadBytes(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
  Child<QLineEdit>(ids::kFilePathText)->setText(source);
  Child<QLineEdit>(ids::kFileSizeText)
      ->setText(QString::fromStdString(FormatText("%d", static_cast<int>(bytes.size()))));
  Child<QLineEdit>(ids::kCheckSumText)
      ->setText(QString::fromStdString(FormatText("%04X", front::ImageChecksum(bytes))));
}

QString CodeBufferPanel::Source() const { return Child<QLineEdit>(ids::kFilePathText)->text(); }

void CodeBufferPanel::ShowProgress(bool running) {
  auto* bar = Child<QProgressBar>(ids::kProgress);
  Child<QWidget>(ids::kFilePathText)->setHidden(running);
  if (running) bar->setValue(0);
  bar->setVisible(running);
}

void CodeBufferPanel::SetProgress(uint16_t percent) {
  auto* bar = Child<QProgressBar>(ids::kProgress);
  bar->setValue(percent);
}

void CodeBufferPanel::Clear() {
  codeView_->LoadBytes(nullptr, 0);
  for (int id : {ids::kFilePathText, ids::kFileSizeText, ids::kCheckSumText}) {
    Child<QLineEdit>(id)->clear();
  }
}

QRect CodeBufferPanel::Slot(int id) const {
  const int dx = width() - designed_.width();
  const int dy = height() - designed_.height();
  QRect slot = slots_.value(id);
  switch (id) {
    case ids::kCodeView:
      return slot.adjusted(0, 0, dx, dy);
    case ids::kFilePathLabel:
      return slot.translated(0, dy);
    case ids::kFilePathText:
    case ids::kProgress:
      return slot.translated(0, dy).adjusted(0, 0, dx, 0);
    default:
      return slot.translated(dx, dy);
  }
}

void CodeBufferPanel::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  if (!designed_.isValid()) return;  // still being built
  for (auto it = slots_.cbegin(); it != slots_.cend(); ++it) {
    Child<QWidget>(it.key())->setGeometry(Slot(it.key()));
  }
  FitCaptions();
}

void CodeBufferPanel::FitCaptions() {
  for (int id : {ids::kFilePathLabel, ids::kFileSizeLabel, ids::kCheckSumLabel}) {
    QWidget* label = Child<QWidget>(id);
    const QRect slot = Slot(id);
    const int width = std::max(slot.width(), label->sizeHint().width());
    label->setGeometry(slot.right() + 1 - width, slot.y(), width, slot.height());
  }
}

}  // namespace tolvarex::app
