// The windows with planted files in the working folder: the main window with a sparse 1 GiB
// "Setting.ini", the engineer window with 100 MB of NUL bytes as "Engineer.ini". Each must be
// on screen within a second; an iteration past that fails the benchmark.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engineer_dlg.h"
#include "engineer_log_owner.h"
#include "tolvarex_ap_dlg.h"
#include "ui_services.h"

namespace {

using tolvarex::app::CEngineerDlg;
using tolvarex::app::CTolvarex_APDlg;

// The ceiling is in milliseconds and applies to the slowest of the iterations, not to their
// average.
constexpr qint64 kLimitMs = 1000;

// A working folder of its own for the length of one benchmark.
class PlantedFolder {
 public:
  // dir_ is declared first, so it exists before previous_ saves the old folder and the body
  // switches to it. The destructor restores the old folder before dir_ is removed.
  PlantedFolder() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
  ~PlantedFolder() { QDir::setCurrent(previous_); }
  PlantedFolder(const PlantedFolder&) = delete;
  PlantedFolder& operator=(const PlantedFolder&) = delete;
  // The benchmarks check this only after writing their files, and skip the run when the folder
  // could not be made.
  [[nodiscard]] bool Valid() const { return dir_.isValid(); }

 private:
  QTemporaryDir dir_;
  QString previous_;
};

// Polls with 10 ms waits until a native window exists and is exposed. The last processEvents
// handles the events queued by the exposure.
void WaitExposed(QWidget& window) {
  window.show();
  while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  QCoreApplication::processEvents();
}

void BM_MainWindowWithSparseGigabyteSettings(benchmark::State& state) {
  PlantedFolder folder;
  // Writes a short, valid head, then extends the file to 1 << 30 = 1073741824 bytes. The added
  // length holds no written data.
  std::ofstream(".//Setting.ini", std::ios::binary) << "[Setting]\r\nLanguage=1\r\n";
  std::error_code error;
  std::filesystem::resize_file(".//Setting.ini", uint64_t{1} << 30, error);
  if (!folder.Valid() || error) {
    state.SkipWithError("no sparse Setting.ini");
    return;
  }
  tolvarex::app::QtUiServices ui;
  qint64 slowest = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    // The window is built inside the timed span, so its reading of Setting.ini counts.
    auto window = std::make_unique<CTolvarex_APDlg>(ui);
    WaitExposed(*window);
    slowest = std::max(slowest, clock.elapsed());
    benchmark::DoNotOptimize(window.get());
  }
  state.counters["slowest_ms"] = static_cast<double>(slowest);
  // The check runs after all iterations. For example, times of 300 and 1200 ms leave slowest at
  // 1200, which is over the limit and fails the run.
  if (slowest > kLimitMs) state.SkipWithError("the window took more than a second");
}
BENCHMARK(BM_MainWindowWithSparseGigabyteSettings)->Unit(benchmark::kMillisecond)->Iterations(5);

// A log owner that keeps nothing and reports zero ticks, so the timing covers only the window's
// own work.
class NullLog final : public tolvarex::app::EngineerLogOwner {
 public:
  [[nodiscard]] int32_t LanguageFlag() const override { return 0; }
  void LogOperationHead(const QString&) override {}
  void LogResult(const QString&) override {}
  [[nodiscard]] uint32_t TickCount() const override { return 0; }
  void LogElapsed(uint32_t) override {}
  void LogNote(const QString&) override {}
};

void BM_EngineerWindowWithNulIni(benchmark::State& state) {
  PlantedFolder folder;
  {
    std::ofstream ini(".//Engineer.ini", std::ios::binary);
    const std::vector<char> block(1 << 20, '\0');
    // 100 blocks of 1 << 20 NUL bytes make 104857600 bytes. The loop stops early once a write
    // fails.
    for (int i = 0; i < 100 && ini; ++i) ini.write(block.data(), static_cast<long>(block.size()));
    if (!folder.Valid() || !ini) {
      state.SkipWithError("no Engineer.ini");
      return;
    }
  }
  qint64 slowest = 0;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    // The window has no parent and is deleted inside the loop, so its teardown is timed too.
    auto* window = new CEngineerDlg(std::make_unique<NullLog>(), nullptr);
    WaitExposed(*window);
    slowest = std::max(slowest, clock.elapsed());
    delete window;
  }
  state.counters["slowest_ms"] = static_cast<double>(slowest);
  if (slowest > kLimitMs) state.SkipWithError("the window took more than a second");
}
BENCHMARK(BM_EngineerWindowWithNulIni)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
