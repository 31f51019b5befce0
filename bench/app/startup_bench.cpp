// Start-up time of the program: the main window built and on screen, and the whole process
// from exec to the window being shown and closed again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QWindow>
#include <memory>
#include <vector>

#include "tolvarex_ap_dlg.h"
#include "ui_services.h"

// Passed to posix_spawn so that the child inherits QT_QPA_PLATFORM and TOLVAREX_WRITER as main
// sets them.
extern char** environ;

using tolvarex::app::CTolvarex_APDlg;

namespace {

// Each iteration builds a fresh window and waits until it is exposed. The unique_ptr destroys it
// at the end of the loop body, so teardown falls inside the timing.
void BM_MainWindowShown(benchmark::State& state) {
  tolvarex::app::QtUiServices ui;
  for (auto _ : state) {
    auto window = std::make_unique<CTolvarex_APDlg>(ui);
    window->show();
    while (window->windowHandle() == nullptr || !window->windowHandle()->isExposed()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window.get());
  }
}
BENCHMARK(BM_MainWindowShown)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ProcessStartUp(benchmark::State& state) {
  // These are char arrays because posix_spawn takes argv as non-const char*.
  char program[] = TOLVAREX_AP_PATH;
  char option[] = "--startup-time";
  char* argv[] = {program, option, nullptr};
  for (auto _ : state) {
    pid_t child = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The child's stdout and stderr go to /dev/null. A failed spawn, an abnormal end or a nonzero
    // exit status skips the benchmark and stops the loop.
    const int spawned = posix_spawn(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("Tolvarex_AP --startup-time did not run");
      break;
    }
  }
}
BENCHMARK(BM_ProcessStartUp)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Defaults to the offscreen platform and the simulated writer, without overriding values the
  // caller has set. Both must be set before QApplication is built.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("TOLVAREX_WRITER")) qputenv("TOLVAREX_WRITER", "sim");
  QApplication application(argc, argv);
  // QApplication has already removed the Qt options it recognises from argc and argv, so Google
  // Benchmark parses only what is left.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
