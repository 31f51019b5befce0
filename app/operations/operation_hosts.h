#pragma once
// What the operations lend to the off-line and Auto dialogs and to the library's questions,
// answered from the window and the controller.
#include <QString>
#include <optional>

#include "auto_process_host.h"
#include "host_questions.h"
#include "offline_dialog_host.h"

namespace tolvarex::app {

class OperationController;
class OperationWindow;

class OperationHosts final : public HostQuestions,
                             public OfflineDialogHost,
                             public AutoProcessHost {
 public:
  OperationHosts(OperationWindow& window, OperationController& operations)
      : window_(window), operations_(operations) {}
  OperationHosts(const OperationHosts&) = delete;
  OperationHosts& operator=(const OperationHosts&) = delete;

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
