// One full paint of a 1200 x 900 view in the main window's arrangement, at 200 scroll
// positions spread over the data, for a small and a large block. Painting must not depend on
// how much lies off screen. The frame cases paint a view state through the painter alone, the
// widget cases run the widget's paint event, as rendering its viewport into an image does.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <span>
#include <vector>

#include "hex_edit_base.h"
#include "hex_font.h"
#include "hex_painter.h"
#include "hex_view_state.h"

using tolvarex::app::CHexEditBase;

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 900;
constexpr uint32_t kPositions = 200;
const QColor kGrey(200, 200, 200);

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  uint32_t x = 0x12345678u;
  for (auto& b : v) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return v;
}

// The view without a widget, as the widget would set it up.
class FrameView {
 public:
  FrameView(std::span<const uint8_t> bytes, bool selectAll) {
    painter_.SetFont(tolvarex::app::ChooseFixedFont());
    painter_.UsePalette(QGuiApplication::palette());
    tolvarex::app::HexColors& colors = painter_.Colors();
    colors.addressBackground = colors.hexBackground = colors.charBackground = kGrey;
    colors.windowBackground = kGrey;
    colors.addressText = colors.hexText = colors.charText = Qt::black;
    state_.ShowAddressColumn(true);
    state_.SetAddressDigits(6);
    state_.ShowCharColumn(true);
    state_.SetRowBytes(16);
    state_.SetReadOnly(true);
    state_.SetMetrics(painter_.CharWidth(), painter_.LineHeight());
    state_.SetClientSize(kWidth, kHeight);
    state_.LoadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (selectAll) state_.SelectAll();
    state_.EnsureLayout();
  }

  [[nodiscard]] const tolvarex::app::HexViewState& State() const { return state_; }
  [[nodiscard]] bool Sized() const { return true; }
  void ScrollTo(uint32_t row) { state_.SetTopRow(row); }
  void Paint(QImage& image) {
    QPainter painter(&image);
    painter_.PaintFrame(painter, state_, QSize(kWidth, kHeight));
  }

 private:
  tolvarex::app::HexViewState state_;
  tolvarex::app::HexPainter painter_;
};

class WidgetView {
 public:
  WidgetView(std::span<const uint8_t> bytes, bool selectAll) {
    view_.ShowAddressColumn(true);
    view_.SetAddressDigits(6);
    view_.ShowCharColumn(true);
    view_.SetRowBytes(16);
    view_.SetReadOnly(true);
    view_.SetAddressColors(kGrey, Qt::black);
    view_.SetHexColors(kGrey, Qt::black);
    view_.SetCharColors(kGrey, Qt::black);
    view_.SetBackgroundColor(kGrey);
    // The client area alone is 1200 x 900.
    view_.setFrameShape(QFrame::NoFrame);
    view_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_.resize(kWidth, kHeight);
    view_.setAttribute(Qt::WA_DontShowOnScreen);
    view_.show();
    QApplication::processEvents();
    view_.LoadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (selectAll) view_.SelectAll();
  }

  [[nodiscard]] const tolvarex::app::HexViewState& State() const { return view_.State(); }
  [[nodiscard]] bool Sized() const { return view_.viewport()->size() == QSize(kWidth, kHeight); }
  void ScrollTo(uint32_t row) { view_.verticalScrollBar()->setValue(static_cast<int>(row)); }
  void Paint(QImage& image) { view_.viewport()->render(&image); }

 private:
  CHexEditBase view_;
};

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

// `selectAll` covers every row with selection.
template <class View>
void Measure(benchmark::State& state, uint32_t bytes, bool selectAll) {
  const std::vector<uint8_t> data = Pattern(bytes);
  View view(data, selectAll);
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  // One pass over the positions first, so glyph caches and the image's pages are in place.
  for (uint32_t k = 0; k < kPositions; ++k) {
    view.ScrollTo(k * 100);
    view.Paint(image);
  }
  view.ScrollTo(0);
  const uint32_t maxTop = view.State().Layout().maxTopRow;
  if (!view.Sized() || maxTop == 0) {
    state.SkipWithError("view not laid out at 1200 x 900");
    return;
  }
  std::vector<double> wallMs;
  std::vector<double> cpuMs;
  uint32_t i = 0;
  for (auto _ : state) {
    const auto row = static_cast<uint32_t>(uint64_t{i % kPositions} * maxTop / (kPositions - 1));
    ++i;
    view.ScrollTo(row);
    const double cpuStart = ThreadCpuMs();
    const auto start = std::chrono::steady_clock::now();
    view.Paint(image);
    const auto stop = std::chrono::steady_clock::now();
    cpuMs.push_back(ThreadCpuMs() - cpuStart);
    wallMs.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
    benchmark::DoNotOptimize(image.constBits());
  }
  if (view.State().TopRow() == 0) state.SkipWithError("view did not scroll");
  Report(state, wallMs, cpuMs);
}

enum class Path { kFrame, kWidget };

void BM_Paint(benchmark::State& state, uint32_t bytes, Path path, bool selectAll) {
  if (path == Path::kFrame) {
    Measure<FrameView>(state, bytes, selectAll);
  } else {
    Measure<WidgetView>(state, bytes, selectAll);
  }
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
