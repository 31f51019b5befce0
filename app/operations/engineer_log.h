#pragma once
// The main window's message log as the engineer windows see it: they share its operation
// counter with the chip operations.
#include "engineer_log_owner.h"

namespace tolvarex::app {

class OperationWindow;

class EngineerLogOnWindow final : public EngineerLogOwner {
 public:
  explicit EngineerLogOnWindow(OperationWindow& window) : window_(window) {}

  [[nodiscard]] int32_t LanguageFlag() const override;
  void LogOperationHead(const QString& name) override;
  void LogResult(const QString& text) override;
  [[nodiscard]] uint32_t TickCount() const override;
  void LogElapsed(uint32_t startTick) override;
  void LogNote(const QString& line) override;

 private:
  OperationWindow& window_;
};

}  // namespace tolvarex::app
