#include "verdict_display.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "control_ids.h"
#include "language_texts.h"
#include "log_format.h"

namespace tolvarex::app {

VerdictDisplay::VerdictDisplay(QWidget* client, const DialogUnits& units)
    : verdict_(PlaceControl<QLabel>(client, units, ids::kResultIndicator, 467, 9, 98, 25)),
      counts_(PlaceControl<QLabel>(client, units, ids::kSessionCounts, 407, 37, 112, 10)),
      reset_(PlaceControl<QPushButton>(client, units, ids::kResetCounts, 522, 36, 43, 11)) {
  verdict_->setAlignment(Qt::AlignCenter);
  QFont big = verdict_->font();
  big.setBold(true);
  big.setPixelSize(std::max(12, verdict_->height() * 3 / 4));
  verdict_->setFont(big);
  verdict_->setAutoFillBackground(true);
  counts_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Straight on the banner's dark blue, as its own lettering.
  QPalette onBanner = counts_->palette();
  onBanner.setColor(QPalette::WindowText, Qt::white);
  counts_->setPalette(onBanner);
  // The window asks before the counts go: its click handler calls Reset().
  reset_->setAutoDefault(false);
  Show();
}

void VerdictDisplay::Record(bool passed) {
  ++(passed ? passes_ : fails_);
  latest_ = passed ? 1 : 0;
  Show();
}

void VerdictDisplay::Reset() {
  passes_ = 0;
  fails_ = 0;
  latest_ = -1;
  Show();
}

void VerdictDisplay::ApplyLanguage(int32_t flag) {
  language_ = flag;
  reset_->setText(QString::fromUtf8(Text(TextId::kResetCounts, flag)));
  Show();
}

void VerdictDisplay::Show() {
  counts_->setText(
      QString::fromStdString(FormatText(Text(TextId::kSessionCounts, language_), passes_, fails_)));
  verdict_->setHidden(latest_ < 0);
  if (latest_ < 0) return;
  const bool passed = latest_ == 1;
  verdict_->setText(
      QString::fromUtf8(Text(passed ? TextId::kVerdictPass : TextId::kVerdictFail, language_)));
  QPalette colours = verdict_->palette();
  colours.setColor(QPalette::Window, passed ? QColor(0, 150, 60) : QColor(200, 30, 30));
  colours.setColor(QPalette::WindowText, Qt::white);
  verdict_->setPalette(colours);
}

}  // namespace tolvarex::app
