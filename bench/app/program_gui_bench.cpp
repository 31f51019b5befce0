// A 64 KiB Program through the main window's worker run against a virtual writer that takes
// 1 ms a report, as a full-speed USB link does, next to the same export called on its own.
// The window's poll loop must move the bar often (bar_updates, bar_paints) without starving
// the worker: the window run should stay within 10% of the direct one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QProgressBar>
#include <memory>
#include <vector>

#include "bench_context.h"
#include "bench_image.h"
#include "hex_edit_base.h"
#include "operation_controller.h"
#include "tolvarex_ap_dlg.h"
#include "ui_services.h"
#include "virtual_writer_link.h"

using tolvarex::app::CTolvarex_APDlg;

namespace {

struct UsbSpeedWriter {
  tolvarex::testing::VirtualWriterLink link{1};
};

void BM_ProgramDirect(benchmark::State& state) {
  UsbSpeedWriter usb;
  std::vector<uint8_t> image = BenchImage();
  uint16_t cell = 0;
  WriterContext ctx = BenchContext(image, cell);
  for (auto _ : state) {
    if (Program(&ctx) != TVX_RESULT_SUCCESS) state.SkipWithError("Program failed");
  }
}
BENCHMARK(BM_ProgramDirect)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

void BM_ProgramThroughWindow(benchmark::State& state) {
  UsbSpeedWriter usb;
  tolvarex::app::QtUiServices ui;
  CTolvarex_APDlg window(ui);
  window.show();
  QCoreApplication::processEvents();
  const std::vector<uint8_t> image = BenchImage();
  window.CodeView()->LoadBytes(image.data(), static_cast<uint32_t>(image.size()));
  auto* bar = window.findChild<QProgressBar*>(QStringLiteral("1219"));
  PaintCounter counter;
  bar->installEventFilter(&counter);
  int updates = 0;
  QObject::connect(bar, &QProgressBar::valueChanged, [&updates] { ++updates; });
  for (auto _ : state) {
    window.Operations().OnProgram();
    if (window.ProgressWord() != TVX_RESULT_SUCCESS) state.SkipWithError("Program failed");
  }
  state.counters["bar_updates"] = benchmark::Counter(updates, benchmark::Counter::kAvgIterations);
  state.counters["bar_paints"] =
      benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ProgramThroughWindow)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
