// Tolvarex_AP: the operator's program. "--startup-time" prints how long it takes from the
// start of main to the window being on screen, then exits; "--help" lists the switches.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "settings_file.h"
#include "tolvarex/tolvarex.h"
#include "tolvarex_ap_app.h"

namespace tolvarex::app {
namespace {

// The program ships with its library, so the library's version is the program's. Answered
// before the window system is reached, so it works on a machine without a display too.
bool PrintVersionIfAsked(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
      uint32_t version = 0;
      GetDLLInfo(&version);
      std::printf("Tolvarex_AP %u.%u.%u.%u\n", version >> 24, (version >> 16) & 0xFF,
                  (version >> 8) & 0xFF, version & 0xFF);
      return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace tolvarex::app

int main(int argc, char** argv) {
  const long long startMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
  if (tolvarex::app::PrintVersionIfAsked(argc, argv)) return 0;
  QApplication application(argc, argv);
  const tolvarex::app::StartOptions options =
      tolvarex::app::ReadStartOptions(QCoreApplication::arguments());
  tolvarex::app::ApplyWriterVendorSetting(tolvarex::app::SettingsFilePath());
  tolvarex::app::CTolvarex_APApp app(options);
  if (options.startUpTime) {
    std::printf("startup %.1f ms\n", app.MeasureStartUp(startMs));
    return 0;
  }
  return app.InitInstance();
}
