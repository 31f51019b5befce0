// Program + Verify of a 64 KiB image as the exports run them (a session each: firmware query,
// connect, the transfer, end of target), in real time against the virtual writer at USB
// full-speed figures: one report a 1 ms frame, and the timing model's erase, programming and
// read times. The writer's modelled times add up to the floor no host can beat.
//
// Counters per iteration: wall_ms; floor_ms, the modelled times; slept_ms, what the sleeps
// standing for them really took (a sleep overshoots by the timer slack and the scheduler's
// delay, which no real writer adds); over_floor_pct = (wall - floor) / wall, overshoot included;
// library_pct = (wall - slept) / wall, the time the host was not waiting for the writer: the
// library, the hidapi stand-in and the virtual writer's own work, an upper bound on the
// library's share, which must stay under 5 %; host_cpu_pct, the thread's CPU time over wall.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench_image.h"
#include "core/catalogue.h"
#include "hidapi_double.h"
#include "link/exchange.h"
#include "link/hidapi_bus.h"
#include "link/protocol.h"
#include "link/session.h"
#include "link/writer_link.h"
#include "sim/virtual_writer.h"

namespace {

using namespace tolvarex;
namespace cmd = link::cmd;
namespace hd = testing::hidapi_double;

// The system clock, adding up how long its sleeps really took.
class SleepMeasuringClock final : public link::Clock {
 public:
  uint64_t NowMs() override { return link::SystemClock().NowMs(); }
  void SleepMs(uint32_t ms) override {
    const auto start = std::chrono::steady_clock::now();
    link::SystemClock().SleepMs(ms);
    slept += std::chrono::steady_clock::now() - start;
  }
  std::chrono::duration<double, std::milli> slept{0};
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One production cycle's Program and Verify; false when either did not pass.
bool ProgramAndVerify(link::WriterLink& link, const std::vector<uint8_t>& image) {
  const PartRow& part = PartRows()[0];
  if (link::OpenSession(link, part, true, false) != link::SessionOutcome::Ok) return false;
  uint16_t progress = 0;
  const link::Reply programmed = link::Exchange(link, cmd::ProgramFlash{image}, &progress);
  const bool ended = link::CloseSession(link, true);
  if (!programmed.Answered() || programmed.status != 0 || !ended) return false;

  if (link::OpenSession(link, part, true, false) != link::SessionOutcome::Ok) return false;
  std::vector<uint8_t> back(image.size());
  const auto read =
      link::Fetch(link, cmd::ReadFlash{static_cast<uint32_t>(image.size())}, back, &progress);
  return link::CloseSession(link, true) && read == link::ReadResult::Read && back == image;
}

enum class Path { UsbBackendOverHidapiDouble, VirtualWriterBus };

void BM_ProgramVerify64KAtFullSpeed(benchmark::State& state) {
  const auto path = static_cast<Path>(state.range(0));
  SleepMeasuringClock clock;
  sim::VirtualWriter writer(clock, link::kWriterVendorId);
  writer.SetTiming(sim::TimingModel::FullSpeed());
  writer.SetLatencyMs(1);
  link::HidapiBus usb;
  if (path == Path::UsbBackendOverHidapiDouble) hd::Attach(writer, hd::Platform::Hidraw);
  link::HidBus& bus = path == Path::UsbBackendOverHidapiDouble ? static_cast<link::HidBus&>(usb)
                                                               : static_cast<link::HidBus&>(writer);
  link::WriterLink link(bus, clock, link::kWriterVendorId);

  const std::vector<uint8_t> image = BenchImage();
  double wallMs = 0;
  double floorMs = 0;
  double cpuMs = 0;
  double sleptMs = 0;
  for (auto _ : state) {
    writer.chip().flash.assign(65536, 0xFF);  // erased, as a production cycle has it
    const uint64_t floorBefore = writer.ModelledMs();
    const double cpuBefore = ThreadCpuMs();
    const auto sleptBefore = clock.slept;
    const auto start = std::chrono::steady_clock::now();
    if (!ProgramAndVerify(link, image)) {
      state.SkipWithError("Program or Verify failed");
      break;
    }
    const std::chrono::duration<double, std::milli> wall = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(wall.count() / 1e3);
    wallMs += wall.count();
    cpuMs += ThreadCpuMs() - cpuBefore;
    sleptMs += (clock.slept - sleptBefore).count();
    floorMs += static_cast<double>(writer.ModelledMs() - floorBefore);
  }
  if (path == Path::UsbBackendOverHidapiDouble) hd::Detach();
  if (!writer.Violations().empty()) state.SkipWithError(writer.Violations().front().c_str());
  const auto n = static_cast<double>(state.iterations());
  if (n == 0 || wallMs <= 0) return;
  state.counters["wall_ms"] = wallMs / n;
  state.counters["floor_ms"] = floorMs / n;
  state.counters["slept_ms"] = sleptMs / n;
  state.counters["over_floor_pct"] = 100.0 * (wallMs - floorMs) / wallMs;
  state.counters["library_pct"] = 100.0 * (wallMs - sleptMs) / wallMs;
  state.counters["host_cpu_pct"] = 100.0 * cpuMs / wallMs;
}
BENCHMARK(BM_ProgramVerify64KAtFullSpeed)
    ->ArgName("path")
    ->Arg(static_cast<int>(Path::UsbBackendOverHidapiDouble))
    ->Arg(static_cast<int>(Path::VirtualWriterBus))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
