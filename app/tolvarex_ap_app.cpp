/*
 * Reads the command-line switches and runs the main window, either modally until it closes or just
 * long enough to time how fast it reaches the screen. Both paths build the window on the same UI
 * services and destroy it before returning.
 */
#include "tolvarex_ap_app.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QWindow>
#include <chrono>

#include "tolvarex_ap_dlg.h"

namespace tolvarex::app {

StartOptions ReadStartOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Tolvarex_AP: production programming tool"));
  parser.addHelpOption();
  // Listed for --help only: main answers it before the application object exists.
  parser.addVersionOption();
  const QCommandLineOption startUpTime(
      QStringLiteral("startup-time"),
      QStringLiteral("Print the time from start to the window on screen, then exit."));
  const QCommandLineOption engineer(
      QStringLiteral("engineer"), QStringLiteral("Show the Engineer and Insert ISP-code buttons."));
  parser.addOption(startUpTime);
  parser.addOption(engineer);
  parser.process(arguments);
  return {parser.isSet(startUpTime), parser.isSet(engineer)};
}

CTolvarex_APApp::CTolvarex_APApp(StartOptions options) : options_(options) {}
CTolvarex_APApp::~CTolvarex_APApp() = default;

int CTolvarex_APApp::InitInstance() {
  mainWindow_ = std::make_unique<CTolvarex_APDlg>(ui_);
  if (options_.engineer) mainWindow_->ShowEngineerCommands();
  mainWindow_->exec();
  mainWindow_.reset();
  return 0;
}

double CTolvarex_APApp::MeasureStartUp(long long startMs) {
  mainWindow_ = std::make_unique<CTolvarex_APDlg>(ui_);
  mainWindow_->show();
  // Processes events, waiting for more when none are pending, until the window has a native handle
  // and is exposed; the extra processEvents below lets the first paint through.
  while (mainWindow_->windowHandle() == nullptr || !mainWindow_->windowHandle()->isExposed()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  QCoreApplication::processEvents();
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  mainWindow_.reset();
  // now is in microseconds: 5,000,250 µs is 5000.25 ms, and with startMs 4800 the result is
  // 200.25.
  return static_cast<double>(now) / 1000.0 - static_cast<double>(startMs);
}

}  // namespace tolvarex::app
