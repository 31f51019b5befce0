// Tolvarex_AP: the operator's program. "--startup-time" prints how long it takes from the
// start of main to the window being on screen, then exits; "--help" lists the switches.
#include <QApplication>
#include <chrono>
#include <cstdio>

#include "settings_file.h"
#include "tolvarex_ap_app.h"

int main(int argc, char** argv) {
  const long long startMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
  QApplication application(argc, argv);
  const StartOptions options = ReadStartOptions(QCoreApplication::arguments());
  tolvarex::app::ApplyWriterVendorSetting(tolvarex::app::SettingsFilePath());
  CTolvarex_APApp app(options);
  if (options.startUpTime) {
    std::printf("startup %.1f ms\n", app.MeasureStartUp(startMs));
    return 0;
  }
  return app.InitInstance();
}
