#pragma once
// The session's verdicts as the bench reads them from across the room: the last operation's
// PASS or FAIL in large letters over the banner's right end (or that one runs, or that the
// writer failed), the counts of chips passed and failed below it and the button that resets
// them. Controls of the window's client, placed in its units.
#include <cstdint>

#include "dialog_units.h"
#include "operation_log.h"

class QLabel;
class QPushButton;
class QWidget;

namespace tolvarex::app {

class VerdictDisplay {
 public:
  VerdictDisplay(QWidget* client, const DialogUnits& units);
  VerdictDisplay(const VerdictDisplay&) = delete;
  VerdictDisplay& operator=(const VerdictDisplay&) = delete;

  // Shows the verdict; a pass or fail with countsChip adds one chip to its count.
  void Record(Verdict verdict, bool countsChip);
  // Counts to 0, no verdict shown.
  void Reset();
  // Texts in the language of flag, now and for what is recorded later.
  void ApplyLanguage(int32_t flag);

  [[nodiscard]] int Passes() const { return passes_; }
  [[nodiscard]] int Fails() const { return fails_; }
  [[nodiscard]] Verdict Shown() const { return latest_; }
  [[nodiscard]] QPushButton* ResetButton() const { return reset_; }

 private:
  void Show();

  int passes_ = 0;
  int fails_ = 0;
  Verdict latest_ = Verdict::kNone;
  int32_t language_ = 0;
  QLabel* verdict_;
  QLabel* counts_;
  QPushButton* reset_;
};

}  // namespace tolvarex::app
