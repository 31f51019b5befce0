#pragma once
// What the off-line and Auto dialogs report to, which also answers the library's host
// questions; both are answered from the window and the controller.
#include <QString>
#include <optional>

#include "auto_process_owner.h"
#include "host_questions.h"
#include "offline_dialog_owner.h"

namespace tolvarex::app {

class OperationController;
class OperationWindow;

class OperationOwner final : public HostQuestions,
                             public OfflineDialogOwner,
                             public AutoProcessOwner {
 public:
  OperationOwner(OperationWindow& window, OperationController& operations)
      : window_(window), operations_(operations) {}
  OperationOwner(const OperationOwner&) = delete;
  OperationOwner& operator=(const OperationOwner&) = delete;

  // Library questions, always answered on the window's thread.
  bool AskYesNo(const QString& text) override;
  void ShowError(const QString& text) override;
  std::optional<QString> ChooseSavePath(const QString& description, const QString& pattern,
                                        const QString& extension) override;

  WriterContext& Record() override;
  [[nodiscard]] int LanguageFlag() const override;

  // Off-line dialogs.
  [[nodiscard]] const BodyInfo* PartInfo(int32_t partIndex) const override;
  [[nodiscard]] bool CodeViewHasBytes() const override;
  void LogOperationHead(const QString& name) override;
  void LogOutcome(int32_t code) override;
  [[nodiscard]] uint32_t TickCount() const override;
  void LogElapsed(uint32_t t0) override;
  void Beep() override;
  int RunModal(QDialog& dialog) override;
  int32_t ReadOffLineModeInfo(WriterContext& info) override;
  [[nodiscard]] std::string AnsiCodePage() const override;

  // Auto process.
  void SetAutoRun(bool on) override;
  int& LogCounter() override;
  void AppendLog(const QString& text) override;
  void RunStep(AutoStep step) override;
  [[nodiscard]] uint16_t ProgressWord() const override;

 private:
  OperationWindow& window_;
  OperationController& operations_;
};

}  // namespace tolvarex::app
