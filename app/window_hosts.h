/*
 * Adapts the main window to the library's question interface, the off-line dialog host and the
 * Auto process host by forwarding each call to the window's own members: its ui_ services,
 * record_, language_, logCounter_ and operation handlers. It holds only a reference to the window,
 * so the window must outlive it. As a nested class of the window it can reach those private
 * members directly. The Auto process drives the window's operations one step at a time through
 * RunStep.
 */
#pragma once
// What the main window lends to the off-line and Auto dialogs and to the library's questions.
#include <QString>
#include <optional>

#include "log_format.h"
#include "offline/offline_dialog_host.h"
#include "process/auto_process_host.h"
#include "process/host_hook_router.h"
#include "process/host_mailbox.h"
#include "process/host_questions.h"
#include "tolvarex_ap_dlg.h"
#include "ui_services.h"

class CTolvarex_APDlg::WindowHosts final : public tolvarex::app::HostQuestions,
                                           public tolvarex::app::OfflineDialogHost,
                                           public tolvarex::app::AutoProcessHost {
 public:
  explicit WindowHosts(CTolvarex_APDlg& window) : w_(window) {}

  // Library questions, always answered on the window's thread.
  bool AskYesNo(const QString& text) override { return w_.ui_.AskYesNo(&w_, text); }
  void ShowError(const QString& text) override {
    w_.ui_.MessageBox(&w_, text, tolvarex::app::MessageIcon::kStop);
  }
  std::optional<QString> ChooseSavePath(const QString& description, const QString& pattern,
                                        const QString& extension) override {
    QString filter = description;
    // A description that already has a parenthesised pattern is kept as it is. Otherwise the
    // pattern is appended, and the next line turns every ';' into a space: "Binary" with
    // "*.bin;*.hex" becomes "Binary (*.bin;*.hex)", then "Binary (*.bin *.hex)".
    if (!filter.contains(u'(')) filter += QStringLiteral(" (%1)").arg(pattern);
    return w_.ui_.GetSaveFileName(&w_, filter.replace(u';', u' '), extension);
  }

  WriterContext& Record() override { return w_.record_; }
  [[nodiscard]] int LanguageFlag() const override { return w_.language_; }

  // Off-line dialogs.
  [[nodiscard]] const BodyInfo* PartInfo(int32_t partIndex) const override {
    // A value-initialised context with only PartIndex set, so the window's row lookup has nothing
    // but the part index to go on.
    WriterContext probe{};
    probe.PartIndex = partIndex;
    return w_.RowOf(probe);
  }
  [[nodiscard]] bool CodeViewHasBytes() const override { return w_.CodeLength() > 0; }
  void LogOperationHead(const QString& name) override {
    // Post-increment: the head shows the current number and the next operation gets the one after
    // it, so 7 prints "007 - Program =>" and leaves 8. LogCounter hands the Auto process this same
    // counter.
    w_.AppendLog("%03d - %s =>", w_.logCounter_++, name.toUtf8().constData());
  }
  void LogOutcome(int32_t code) override { w_.LogOutcome(code); }
  [[nodiscard]] uint32_t TickCount() const override { return tolvarex::app::TickCount(); }
  void LogElapsed(uint32_t t0) override { w_.LogElapsed(t0); }
  void Beep() override { w_.ui_.Beep(); }
  int RunModal(QDialog& dialog) override { return w_.ui_.RunDialog(dialog); }
  // The leading :: calls the global function of the same name; without it the call would resolve
  // to this member and recurse.
  int32_t ReadOffLineModeInfo(WriterContext& info) override { return ::ReadOffLineModeInfo(&info); }

  // Auto process.
  void SetAutoRun(bool on) override { w_.autoRun_ = on ? 1 : 0; }
  int& LogCounter() override { return w_.logCounter_; }
  void AppendLog(const QString& text) override { w_.AppendLog("%s", text.toUtf8().constData()); }
  void RunStep(tolvarex::app::AutoStep step) override {
    using tolvarex::app::AutoStep;
    // The switch has no default, so a value outside these six enumerators runs nothing.
    switch (step) {
      case AutoStep::WholeChipErase:
        return w_.OnWholeChipErase();
      case AutoStep::Erase:
        return w_.OnErase();
      case AutoStep::BlankCheck:
        return w_.OnBlankCheck();
      case AutoStep::Program:
        return w_.OnProgram();
      case AutoStep::Verify:
        return w_.OnVerify();
      case AutoStep::WriteOptions:
        return w_.OnWriteOptions();
    }
  }
  [[nodiscard]] uint16_t ProgressWord() const override { return w_.ProgressWord(); }

 private:
  CTolvarex_APDlg& w_;
};
