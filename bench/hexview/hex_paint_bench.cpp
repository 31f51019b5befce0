// One full paint of a 1200 x 900 view in the main window's arrangement, at 200 scroll
// positions spread over the data, for a small and a large block. Painting must not depend on
// how much lies off screen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "hex_edit_base.h"

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 900;
constexpr uint32_t kPositions = 200;

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 0x12345678u;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

void Configure(CHexEditBase& view) {
  const QColor grey(200, 200, 200);
  view.ShowAddressColumn(true);
  view.SetAddressDigits(6);
  view.ShowCharColumn(true);
  view.SetRowBytes(16);
  view.SetReadOnly(true);
  view.SetAddressColors(grey, Qt::black);
  view.SetHexColors(grey, Qt::black);
  view.SetCharColors(grey, Qt::black);
  view.SetBackgroundColor(grey);
  // The client area alone is 1200 x 900.
  view.setFrameShape(QFrame::NoFrame);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.resize(kWidth, kHeight);
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.show();
  QApplication::processEvents();
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Wall-clock figures include time lost to other processes on a shared machine; the thread's
// CPU time per paint does not.
void Report(benchmark::State& state, std::vector<double>& wallMs, std::vector<double>& cpuMs) {
  std::sort(wallMs.begin(), wallMs.end());
  std::sort(cpuMs.begin(), cpuMs.end());
  state.counters["median_ms"] = wallMs[wallMs.size() / 2];
  state.counters["p95_ms"] = wallMs[wallMs.size() * 95 / 100];
  state.counters["cpu_median_ms"] = cpuMs[cpuMs.size() / 2];
  state.counters["cpu_p95_ms"] = cpuMs[cpuMs.size() * 95 / 100];
}

enum class Path { kFrame, kWidget };

// kFrame: the frame routine painting into an image; kWidget: the widget's paint event, as
// rendering the viewport into an image runs it. `selectAll` covers every row with selection.
void BM_Paint(benchmark::State& state, uint32_t bytes, Path path, bool selectAll) {
  CHexEditBase view;
  Configure(view);
  const std::vector<uint8_t> data = Pattern(bytes);
  view.LoadBytes(data.data(), bytes);
  if (selectAll) view.SelectAll();
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  // One pass over the positions first, so glyph caches and the image's pages are in place.
  for (uint32_t k = 0; k < kPositions; ++k) {
    view.verticalScrollBar()->setValue(static_cast<int>(k * 100));
    QPainter warm(&image);
    view.PaintFrame(warm);
  }
  view.verticalScrollBar()->setValue(0);
  const uint32_t maxTop = view.State().Layout().maxTopRow;
  if (view.viewport()->size() != QSize(kWidth, kHeight) || maxTop == 0) {
    state.SkipWithError("view not laid out at 1200 x 900");
    return;
  }
  std::vector<double> wallMs;
  std::vector<double> cpuMs;
  uint32_t i = 0;
  for (auto _ : state) {
    const auto row = static_cast<uint32_t>(uint64_t{i % kPositions} * maxTop / (kPositions - 1));
    ++i;
    view.verticalScrollBar()->setValue(static_cast<int>(row));
    const double cpuStart = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    if (path == Path::kWidget) {
      view.viewport()->render(&image);
    } else {
      QPainter painter(&image);
      view.PaintFrame(painter);
    }
    const auto stop = std::chrono::steady_clock::now();
    cpuMs.push_back(ThreadCpuMs() - cpuStart);
    wallMs.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    benchmark::DoNotOptimize(image.constBits());
  }
  if (view.State().TopRow() == 0) state.SkipWithError("view did not scroll");
  Report(state, wallMs, cpuMs);
}

}  // namespace

constexpr uint32_t k64KiB = 64u * 1024u;
constexpr uint32_t k16MiB = 16u * 1024u * 1024u;
BENCHMARK_CAPTURE(BM_Paint, frame_64KiB, k64KiB, Path::kFrame, false)
    ->Iterations(5 * kPositions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Paint, frame_16MiB, k16MiB, Path::kFrame, false)
    ->Iterations(5 * kPositions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Paint, widget_64KiB, k64KiB, Path::kWidget, false)
    ->Iterations(5 * kPositions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Paint, widget_16MiB, k16MiB, Path::kWidget, false)
    ->Iterations(5 * kPositions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Paint, frame_64KiB_all_selected, k64KiB, Path::kFrame, true)
    ->Iterations(5 * kPositions)
    ->Unit(benchmark::kMillisecond);
