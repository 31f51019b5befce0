/*
 * Forwards the engineer windows' logging calls to the main window and its shared log helpers.
 * Their heads, results, notes and elapsed times therefore go into the same log, and use the same
 * operation counter, as the chip operations.
 */
#include "engineer_log.h"

#include "log_format.h"
#include "operation_log.h"
#include "operation_window.h"

namespace tolvarex::app {

int32_t EngineerLogOnWindow::LanguageFlag() const { return window_.LanguageFlag(); }

void EngineerLogOnWindow::LogOperationHead(const QString& name) {
  LogHead(window_, name.toUtf8().constData());
}

void EngineerLogOnWindow::LogResult(const QString& text) {
  window_.AppendLogText(text.toStdString());
}

// The qualified name calls the free TickCount, not this member, which would call itself.
uint32_t EngineerLogOnWindow::TickCount() const { return tolvarex::app::TickCount(); }

void EngineerLogOnWindow::LogElapsed(uint32_t startTick) {
  tolvarex::app::LogElapsed(window_, startTick);
}

void EngineerLogOnWindow::LogNote(const QString& line) {
  // Notes get their own "\r\n" line ending; results are passed through as given.
  window_.AppendLogText(line.toStdString() + "\r\n");
}

}  // namespace tolvarex::app
