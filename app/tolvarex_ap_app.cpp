#include "tolvarex_ap_app.h"

#include <QCoreApplication>
#include <QWindow>
#include <chrono>

#include "tolvarex_ap_dlg.h"

CTolvarex_APApp::CTolvarex_APApp() = default;
CTolvarex_APApp::~CTolvarex_APApp() = default;

int CTolvarex_APApp::InitInstance() {
  mainWindow_ = std::make_unique<CTolvarex_APDlg>(ui_);
  mainWindow_->exec();
  mainWindow_.reset();
  return 0;
}

double CTolvarex_APApp::MeasureStartUp(long long startMs) {
  mainWindow_ = std::make_unique<CTolvarex_APDlg>(ui_);
  mainWindow_->show();
  while (mainWindow_->windowHandle() == nullptr || !mainWindow_->windowHandle()->isExposed()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  QCoreApplication::processEvents();
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  mainWindow_.reset();
  return static_cast<double>(now) / 1000.0 - static_cast<double>(startMs);
}
