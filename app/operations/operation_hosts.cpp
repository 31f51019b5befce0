/*
 * Passes each call on from the library's host questions and the off-line and Auto dialogs.
 * Dialogs, the record, the part catalogue, the buffer and the message log go to the window; the
 * Auto-run flag, steps and progress word go to the controller. It keeps no state beyond those two
 * references.
 */
#include "operation_hosts.h"

#include "buffer_view.h"
#include "log_format.h"
#include "operation_controller.h"
#include "operation_log.h"
#include "operation_window.h"
#include "ui_services.h"

namespace tolvarex::app {

bool OperationHosts::AskYesNo(const QString& text) {
  return window_.Ui().AskYesNo(&window_.DialogParent(), text);
}

void OperationHosts::ShowError(const QString& text) {
  window_.Ui().MessageBox(&window_.DialogParent(), text, MessageIcon::kStop);
}

std::optional<QString> OperationHosts::ChooseSavePath(const QString& description,
                                                      const QString& pattern,
                                                      const QString& extension) {
  // Example: description "Hex files" with pattern "*.hex;*.bin" gives "Hex files (*.hex *.bin)". A
  // description already holding "(" is taken as it is, and every ';' in the whole filter becomes a
  // space.
  QString filter = description;
  if (!filter.contains(u'(')) filter += QStringLiteral(" (%1)").arg(pattern);
  return window_.Ui().GetSaveFileName(&window_.DialogParent(), filter.replace(u';', u' '),
                                      extension);
}

WriterContext& OperationHosts::Record() { return window_.Record(); }
int OperationHosts::LanguageFlag() const { return window_.LanguageFlag(); }

const BodyInfo* OperationHosts::PartInfo(int32_t partIndex) const {
  return window_.PartRow(partIndex);
}
bool OperationHosts::CodeViewHasBytes() const { return window_.Buffer().BufferLength() > 0; }
void OperationHosts::LogOperationHead(const QString& name) {
  // The UTF-8 bytes live until the end of this full expression, so they outlast LogHead's call.
  LogHead(window_, name.toUtf8().constData());
}
// Qualified because inside the class the member of the same name would hide the free function.
void OperationHosts::LogOutcome(int32_t code) { tolvarex::app::LogOutcome(window_, code); }
uint32_t OperationHosts::TickCount() const { return tolvarex::app::TickCount(); }
void OperationHosts::LogElapsed(uint32_t t0) { tolvarex::app::LogElapsed(window_, t0); }
void OperationHosts::Beep() { window_.Ui().Beep(); }
int OperationHosts::RunModal(QDialog& dialog) { return window_.Ui().RunDialog(dialog); }
// The leading :: reaches the library's export of that name, not this member.
int32_t OperationHosts::ReadOffLineModeInfo(WriterContext& info) {
  return ::ReadOffLineModeInfo(&info);
}

void OperationHosts::SetAutoRun(bool on) { operations_.SetAutoRun(on); }
// A reference, so the Auto dialog's own heads advance the same number LogHead uses.
int& OperationHosts::LogCounter() { return window_.LogCounter(); }
void OperationHosts::AppendLog(const QString& text) { window_.AppendLogText(text.toStdString()); }
void OperationHosts::RunStep(AutoStep step) { operations_.RunStep(step); }
uint16_t OperationHosts::ProgressWord() const { return operations_.ProgressWord(); }

}  // namespace tolvarex::app
