#include "verdict_display.h"

#include <QFontMetrics>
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

void VerdictDisplay::Record(Verdict verdict, bool countsChip) {
  if (countsChip && verdict == Verdict::kPass) ++passes_;
  if (countsChip && verdict == Verdict::kFail) ++fails_;
  latest_ = verdict;
  Show();
  // A direct run keeps the window's thread until it ends; the running state must reach the
  // screen before that, not after.
  if (verdict == Verdict::kRunning) verdict_->repaint();
}

void VerdictDisplay::Reset() {
  passes_ = 0;
  fails_ = 0;
  latest_ = Verdict::kNone;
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
  verdict_->setHidden(latest_ == Verdict::kNone);
  TextId text = TextId::kVerdictPass;
  QColor background(0, 150, 60);
  QColor lettering(Qt::white);
  switch (latest_) {
    case Verdict::kNone:
      return;
    case Verdict::kPass:
      break;
    case Verdict::kFail:
      text = TextId::kVerdictFail;
      background = QColor(200, 30, 30);
      break;
    case Verdict::kRunning:
      text = TextId::kVerdictRunning;
      background = QColor(240, 180, 0);
      lettering = Qt::black;
      break;
    case Verdict::kWriterError:
      // Neither the pass green nor the chip-fail red: the writer, not the chip, needs a look.
      text = TextId::kVerdictWriterError;
      background = QColor(70, 70, 80);
      lettering = QColor(255, 220, 0);
      break;
  }
  const QString shown = QString::fromUtf8(Text(text, language_));
  // As large as the label's height allows, smaller where a longer text would be cut.
  QFont font = verdict_->font();
  int size = std::max(12, verdict_->height() * 3 / 4);
  font.setPixelSize(size);
  while (size > 8 && QFontMetrics(font).horizontalAdvance(shown) > verdict_->width() - 6) {
    font.setPixelSize(--size);
  }
  verdict_->setFont(font);
  verdict_->setText(shown);
  QPalette colours = verdict_->palette();
  colours.setColor(QPalette::Window, background);
  colours.setColor(QPalette::WindowText, lettering);
  verdict_->setPalette(colours);
}

}  // namespace tolvarex::app
