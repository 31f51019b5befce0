#pragma once
// The application object: runs the main window modally; the program ends when it closes.
#include <memory>

#include "ui_services.h"

class CTolvarex_APDlg;

class CTolvarex_APApp {
 public:
  CTolvarex_APApp();
  ~CTolvarex_APApp();
  CTolvarex_APApp(const CTolvarex_APApp&) = delete;
  CTolvarex_APApp& operator=(const CTolvarex_APApp&) = delete;

  // Runs the window until it closes; the result is the program's exit code.
  int InitInstance();

  // Builds and shows the window, waits until it is on screen, and returns the milliseconds
  // from startMs (a steady-clock reading) to that moment. Closes the window again.
  [[nodiscard]] double MeasureStartUp(long long startMs);

 private:
  tolvarex::app::QtUiServices ui_;
  std::unique_ptr<CTolvarex_APDlg> mainWindow_;
};
