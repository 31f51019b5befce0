#pragma once
// The application object: runs the main window modally; the program ends when it closes.
#include <QStringList>
#include <memory>

#include "ui_services.h"

namespace tolvarex::app {

class CTolvarex_APDlg;

// The program's switches. --help prints them and ends the program; an unknown switch is
// reported and ends it with status 1.
struct StartOptions {
  bool startUpTime = false;  // --startup-time
  bool engineer = false;     // --engineer: the Engineer and Insert ISP-code buttons show
};
[[nodiscard]] StartOptions ReadStartOptions(const QStringList& arguments);

class CTolvarex_APApp {
 public:
  explicit CTolvarex_APApp(StartOptions options = {});
  ~CTolvarex_APApp();
  CTolvarex_APApp(const CTolvarex_APApp&) = delete;
  CTolvarex_APApp& operator=(const CTolvarex_APApp&) = delete;

  // Runs the window until it closes; the result is the program's exit code.
  int InitInstance();

  // Builds and shows the window, waits until it is on screen, and returns the milliseconds
  // from startMs (a steady-clock reading) to that moment. Closes the window again.
  [[nodiscard]] double MeasureStartUp(long long startMs);

 private:
  StartOptions options_;
  QtUiServices ui_;
  std::unique_ptr<CTolvarex_APDlg> mainWindow_;
};

}  // namespace tolvarex::app
