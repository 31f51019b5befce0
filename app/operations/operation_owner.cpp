/*
 * Serves the off-line and Auto dialogs and answers the library's host questions by forwarding each
 * call. Dialogs, the record, the part catalogue, the buffer, the code page and the message log are
 * answered by the window; the Auto-run flag, steps and progress word are answered by the
 * controller. Only the two references are kept.
 */
#include "operation_owner.h"

#include "buffer_view.h"
#include "log_format.h"
#include "operation_controller.h"
#include "operation_log.h"
#include "operation_window.h"
#include "ui_services.h"

namespace tolvarex::app {

bool OperationOwner::AskYesNo(const QString& text) {
  return window_.Ui().AskYesNo(&window_.DialogParent(), text);
}

void OperationOwner::ShowError(const QString& text) {
  window_.Ui().MessageBox(&window_.DialogParent(), text, MessageIcon::kStop);
}

std::optional<QString> OperationOwner::ChooseSavePath(const QString& description,
                                                      const QString& pattern,
                                                      const QString& extension) {
  QString filter = description;
  // Example: "Hex files" with pattern "*.hex;*.bin" becomes "Hex files (*.hex *.bin)". A
  // description already holding "(" gets no pattern, and any ';' left in the filter turns into a
  // space.
  if (!filter.contains(u'(')) filter += QStringLiteral(" (%1)").arg(pattern);
  return window_.Ui().GetSaveFileName(&window_.DialogParent(), filter.replace(u';', u' '),
                                      extension);
}

WriterContext& OperationOwner::Record() { return window_.Record(); }
int OperationOwner::LanguageFlag() const { return window_.LanguageFlag(); }

const BodyInfo* OperationOwner::PartInfo(int32_t partIndex) const {
  return window_.PartRow(partIndex);
}
bool OperationOwner::CodeViewHasBytes() const { return window_.Buffer().BufferLength() > 0; }
void OperationOwner::LogOperationHead(const QString& name) {
  // The temporary UTF-8 bytes last to the end of this full expression, which covers LogHead's
  // call.
  LogHead(window_, name.toUtf8().constData());
}
// Qualified: unqualified lookup inside the class would find this member, not the free function.
void OperationOwner::LogOutcome(int32_t code) { tolvarex::app::LogOutcome(window_, code); }
uint32_t OperationOwner::TickCount() const { return tolvarex::app::TickCount(); }
void OperationOwner::LogElapsed(uint32_t t0) { tolvarex::app::LogElapsed(window_, t0); }
void OperationOwner::Beep() { window_.Ui().Beep(); }
int OperationOwner::RunModal(QDialog& dialog) { return window_.Ui().RunDialog(dialog); }
int32_t OperationOwner::ReadOffLineModeInfo(WriterContext& info) {
  // The leading :: names the library's export rather than this member of the same name.
  return ::ReadOffLineModeInfo(&info);
}
std::string OperationOwner::AnsiCodePage() const { return window_.AnsiCodePage(); }

void OperationOwner::SetAutoRun(bool on) { operations_.SetAutoRun(on); }
// Handed out by reference so the dialog's heads and LogHead share one running number.
int& OperationOwner::LogCounter() { return window_.LogCounter(); }
void OperationOwner::AppendLog(const QString& text) { window_.AppendLogText(text.toStdString()); }
void OperationOwner::RunStep(AutoStep step) { operations_.RunStep(step); }
uint16_t OperationOwner::ProgressWord() const { return operations_.ProgressWord(); }

}  // namespace tolvarex::app
