// Host cost of Program + Verify of a full 64 KiB image through the exports into the virtual
// writer with no simulated latency. On a full-speed USB link the 512 + 64 feature transfers
// cost about 576 ms, so the library's own share should stay under about 5 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "backends/process_link.h"
#include "bench_context.h"
#include "bench_image.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "sim/virtual_writer.h"
#include "tolvarex/tolvarex.h"

namespace {

void BM_ProgramVerify64K(benchmark::State& state) {
  tolvarex::link::FakeClock clock;
  tolvarex::sim::VirtualWriter writer(clock, tolvarex::link::kWriterVendorId);
  tolvarex::backends::ScopedLinkOverride link(writer, clock);
  std::vector<uint8_t> image = BenchImage();
  uint16_t cell = 0;
  WriterContext ctx = BenchContext(image, cell);
  size_t reports = 0;
  for (auto _ : state) {
    state.PauseTiming();
    writer.chip().flash.assign(65536, 0xFF);  // erased, as a production cycle would have it
    writer.ClearTraffic();
    state.ResumeTiming();
    if (Program(&ctx) != TVX_RESULT_SUCCESS || Verify(&ctx) != TVX_RESULT_SUCCESS) {
      state.SkipWithError("operation failed");
      break;
    }
    state.PauseTiming();
    reports = writer.Traffic().size();
    state.ResumeTiming();
  }
  state.counters["reports"] = static_cast<double>(reports);
}
BENCHMARK(BM_ProgramVerify64K)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
