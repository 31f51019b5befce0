// Tolvarex_AP: the operator's program. "--startup-time" prints how long it takes from the
// start of main to the window being on screen, then exits.
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tolvarex_ap_app.h"

int main(int argc, char** argv) {
  const long long startMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
  bool startUpTime = false;
  for (int i = 1; i < argc; ++i)
    startUpTime = startUpTime || std::strcmp(argv[i], "--startup-time") == 0;

  QApplication application(argc, argv);
  CTolvarex_APApp app;
  if (startUpTime) {
    std::printf("startup %.1f ms\n", app.MeasureStartUp(startMs));
    return 0;
  }
  return app.InitInstance();
}
