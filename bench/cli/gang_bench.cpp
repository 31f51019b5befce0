// Wall time of `tolvarex gang program` of a 64 KiB image on 1, 2 and 4 virtual writers with a
// 1 ms report latency, whole run from spawn to exit. The writers wait, not compute, so the run
// on 4 should take little longer than on 1 even on two cores.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_image.h"
#include "run_quietly.h"

namespace {

namespace fs = std::filesystem;

fs::path Scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tvx_gang_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    const std::vector<uint8_t> image = BenchImage();
    std::ofstream(d / "image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    return d;
  }();
  return dir;
}

void BM_GangProgram64K(benchmark::State& state) {
  const auto writers = static_cast<int>(state.range(0));
  std::string list;
  for (int w = 0; w < writers; ++w) {
    list += (w ? "," : "") + std::string("sim:") + (Scratch() / ("w" + std::to_string(w))).string();
  }
  // Every writer adds its rows to the production record, kept in the scratch folder here.
  ::unsetenv("TOLVAREX_RECORD");
  ::setenv("XDG_DATA_HOME", Scratch().c_str(), 1);
  for (auto _ : state) {
    if (RunQuietly({"gang", "program", (Scratch() / "image.bin").string(), "--writers", list,
                    "--sim-latency", "1"}) != 0) {
      state.SkipWithError("gang program failed");
      break;
    }
  }
  state.counters["writers"] = writers;
}
BENCHMARK(BM_GangProgram64K)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
