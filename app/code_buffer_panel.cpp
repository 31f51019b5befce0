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
// In dialog units: from a caption to the field it names, and from a field to the next caption.
constexpr int kCaptionGap = 2;
constexpr int kFieldGap = 5;

}  // namespace

CodeBufferPanel::CodeBufferPanel(QWidget* parent, const DialogUnits& units)
    : QGroupBox(parent), units_(units) {
  setObjectName(QString::number(ids::kCodeGroup));
  setGeometry(units_.ToPixels(kPanel.x(), kPanel.y(), kPanel.width(), kPanel.height()));
  designed_ = size();

  codeView_ = Place<CHexEditBase>(ids::kCodeView, 87, 82, 400, 74);
  // A row of its own under the view, so the path stays readable while the bar moves.
  auto* progress = Place<QProgressBar>(ids::kProgress, 87, 158, 400, 7);
  Place<QLabel>(ids::kFilePathLabel, 87, 169, 36, 8);
  Place<QLabel>(ids::kFileSizeLabel, 320, 169, 38, 8);
  Place<QLabel>(ids::kCheckSumLabel, 405, 169, 40, 8);
  Place<QLineEdit>(ids::kFilePathText, 124, 167, 191, 14)->setReadOnly(true);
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

void CodeBufferPanel::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  if (!designed_.isValid()) return;  // still being built
  LayOut();
}

void CodeBufferPanel::LayOut() {
  const int dx = width() - designed_.width();
  const int dy = height() - designed_.height();
  const auto place = [this](int id, const QRect& where) { Child<QWidget>(id)->setGeometry(where); };
  // A caption as wide as its text needs, at least as designed.
  const auto captionWidth = [this](int id) {
    return std::max(slots_.value(id).width(), Child<QWidget>(id)->sizeHint().width());
  };
  const auto leftOf = [](QRect box, int right, int width) {
    box.setLeft(right - width + 1);
    box.setRight(right);
    return box;
  };
  place(ids::kCodeView, slots_.value(ids::kCodeView).adjusted(0, 0, dx, dy));
  place(ids::kProgress, slots_.value(ids::kProgress).translated(0, dy).adjusted(0, 0, dx, 0));

  // The row under the view, from the right: the checksum box stays under the view's right
  // edge, each caption keeps its gap to its box however long its text is, and the path takes
  // what is left between.
  const int captionGap = units_.X(kCaptionGap);
  const int fieldGap = units_.X(kFieldGap);
  const QRect sum = slots_.value(ids::kCheckSumText).translated(dx, dy);
  const QRect sumCaption = leftOf(slots_.value(ids::kCheckSumLabel).translated(0, dy),
                                  sum.left() - captionGap - 1, captionWidth(ids::kCheckSumLabel));
  const QRect size =
      leftOf(slots_.value(ids::kFileSizeText).translated(0, dy), sumCaption.left() - fieldGap - 1,
             slots_.value(ids::kFileSizeText).width());
  const QRect sizeCaption = leftOf(slots_.value(ids::kFileSizeLabel).translated(0, dy),
                                   size.left() - captionGap - 1, captionWidth(ids::kFileSizeLabel));
  QRect pathCaption = slots_.value(ids::kFilePathLabel).translated(0, dy);
  pathCaption.setWidth(captionWidth(ids::kFilePathLabel));
  QRect path = slots_.value(ids::kFilePathText).translated(0, dy);
  path.setLeft(pathCaption.right() + 1 + captionGap);
  path.setRight(sizeCaption.left() - fieldGap - 1);
  place(ids::kCheckSumText, sum);
  place(ids::kCheckSumLabel, sumCaption);
  place(ids::kFileSizeText, size);
  place(ids::kFileSizeLabel, sizeCaption);
  place(ids::kFilePathLabel, pathCaption);
  place(ids::kFilePathText, path);
}

}  // namespace tolvarex::app
