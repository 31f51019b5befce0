// A worker run against calling the same export directly: an export that moves 512 reports
// of 1 ms each, the window repainting its progress bar on every new value. Targets: at least
// 20 repaints, wall time within 10 % of the direct call; a run that misses one is marked
// as an error.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QProgressBar>
#include <atomic>
#include <chrono>
#include <thread>

#include "host_mailbox.h"
#include "host_questions.h"
#include "operation_runner.h"

namespace {

using tolvarex::app::HostMailbox;
using tolvarex::app::HostQuestions;

constexpr int kReports = 512;

// Counts its own paint events, so a run can tell how often the bar was really drawn; the count is
// reset before each worker run.
class CountingBar : public QProgressBar {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    QProgressBar::paintEvent(event);
  }
};

// Gives fixed answers (no, show nothing, no path), so the runner's questions never need a person.
class NoQuestions : public HostQuestions {
 public:
  bool AskYesNo(const QString&) override { return false; }
  void ShowError(const QString&) override {}
  std::optional<QString> ChooseSavePath(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
};

// Stands in for an export that moves kReports reports: every 1 ms it stores the percent done into
// the shared cell, e.g. i = 256 gives 256 * 100 / 512 = 50, and once all reports are done it
// stores 101, which the benchmark takes as the end-of-run code.
void FakeExport(uint16_t* cell) {
  // The atomic_ref lets another thread read the cell while this loop writes it, without tearing
  // the 16-bit value.
  std::atomic_ref<uint16_t> word(*cell);
  for (int i = 1; i <= kReports; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    word.store(static_cast<uint16_t>(i * 100 / kReports), std::memory_order_release);
  }
  word.store(101, std::memory_order_release);
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// CPU time of the calling thread only, so the time spent in the worker thread is not counted in
// it.
double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_DirectExport(benchmark::State& state) {
  uint16_t cell = 0;
  for (auto _ : state) {
    FakeExport(&cell);
    benchmark::DoNotOptimize(cell);
  }
}
BENCHMARK(BM_DirectExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_WorkerRunWithRepaint(benchmark::State& state) {
  CountingBar bar;
  bar.setRange(0, 100);
  bar.resize(300, 20);
  bar.show();
  // Lets the bar finish being shown before any run is timed.
  QCoreApplication::processEvents();
  HostMailbox mailbox;
  NoQuestions ui;

  double direct = 0;
  double worker = 0;
  double pollCpu = 0;
  int repaints = 0;
  int progressCalls = 0;
  // Starts at the largest int, so the first run's paint count always replaces it.
  int minRepaints = INT32_MAX;
  for (auto _ : state) {
    uint16_t cell = 0;
    auto t0 = std::chrono::steady_clock::now();
    FakeExport(&cell);
    direct += Seconds(std::chrono::steady_clock::now() - t0);

    bar.paints = 0;
    const double cpu0 = ThreadCpuSeconds();
    t0 = std::chrono::steady_clock::now();
    const uint16_t code = tolvarex::app::RunOnWorker([&cell] { FakeExport(&cell); }, &cell,
                                                     [&bar, &progressCalls](uint16_t v) {
                                                       ++progressCalls;
                                                       bar.setValue(v);
                                                       // repaint() paints at once, unlike update(), so each
                                                       // progress value is counted as it arrives.
                                                       bar.repaint();
                                                     },
                                                     mailbox, ui);
    worker += Seconds(std::chrono::steady_clock::now() - t0);
    pollCpu += ThreadCpuSeconds() - cpu0;
    repaints += bar.paints;
    minRepaints = std::min(minRepaints, bar.paints);
    if (code != 101) state.SkipWithError("the run did not end with 101");
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["direct_ms"] = direct / n * 1e3;
  state.counters["worker_ms"] = worker / n * 1e3;
  // Example: direct 0.60 s and worker 0.63 s give 5 %, inside the 10 % target checked below.
  state.counters["overhead_pct"] = (worker / direct - 1.0) * 100.0;
  state.counters["repaints"] = repaints / n;
  state.counters["progress_calls"] = progressCalls / n;
  // The share of the worker run's wall time that the calling thread spent on its CPU.
  state.counters["poll_cpu_pct"] = pollCpu / worker * 100.0;
  if (minRepaints < 20) state.SkipWithError("fewer than 20 repaints in a run");
  if (worker > direct * 1.10) state.SkipWithError("worker run more than 10% slower than direct");
}
BENCHMARK(BM_WorkerRunWithRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
