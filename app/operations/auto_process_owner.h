#pragma once
// What the Auto dialog needs from the main window.
#include <QString>
#include <cstdint>

#include "auto_steps.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::app {

class AutoProcessOwner {
 public:
  virtual ~AutoProcessOwner() = default;
  virtual WriterContext& Record() = 0;
  // 0 English, anything else Simplified Chinese.
  [[nodiscard]] virtual int LanguageFlag() const = 0;
  // While set, the step handlers write their short head without a number.
  virtual void SetAutoRun(bool on) = 0;
  virtual int& LogCounter() = 0;
  virtual void AppendLog(const QString& text) = 0;
  // Runs the window's handler for the step; it logs its own head, outcome and time.
  virtual void RunStep(AutoStep step) = 0;
  // The window's progress word, which holds the last step's result code after it.
  [[nodiscard]] virtual uint16_t ProgressWord() const = 0;
};

}  // namespace tolvarex::app
