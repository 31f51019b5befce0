// Whole-process cost of tolvarex on the virtual writer without latency, start to exit, beside
// the same work through the library in this process. The process start (tolvarex --version)
// is measured on its own, so the share of the operations can be told apart.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_context.h"
#include "bench_image.h"
#include "run_quietly.h"
#include "tolvarex/tolvarex.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("tvx_cli_bench_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

const std::string& ImageFile() {
  static const std::string path = [] {
    const fs::path p = Scratch() / "image.bin";
    const auto image = BenchImage();
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    return p.string();
  }();
  return path;
}

void BM_ProcessStart(benchmark::State& state) {
  for (auto _ : state) {
    if (RunQuietly({"--version"}) != 0) {
      state.SkipWithError("tolvarex --version failed");
      break;
    }
  }
}
BENCHMARK(BM_ProcessStart)->Unit(benchmark::kMillisecond)->UseRealTime();

// One process that programs and verifies: "tolvarex auto FILE --steps program,verify". Arg 1
// adds the two rows of the production record (each a synced commit), as a run does by default;
// arg 0 runs with --no-record.
void BM_CliProgramVerify64K_OneProcess(benchmark::State& state) {
  const std::string stateFile = (Scratch() / "one.state").string();
  const bool record = state.range(0) != 0;
  std::vector<std::string> args{"--writer", "sim", "--sim-state", stateFile};
  if (!record) args.push_back("--no-record");
  args.insert(args.end(), {"auto", ImageFile(), "--steps", "program,verify"});
  for (auto _ : state) {
    if (RunQuietly(args) != 0) {
      state.SkipWithError("tolvarex auto failed");
      break;
    }
  }
  state.SetLabel(record ? "with production record" : "--no-record");
}
BENCHMARK(BM_CliProgramVerify64K_OneProcess)
    ->ArgName("record")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Two processes, as a script calling "tolvarex program" then "tolvarex verify" runs them.
void BM_CliProgramThenVerify64K_TwoProcesses(benchmark::State& state) {
  const std::string stateFile = (Scratch() / "two.state").string();
  for (auto _ : state) {
    if (RunQuietly({"--writer", "sim", "--sim-state", stateFile, "program", ImageFile()}) != 0 ||
        RunQuietly({"--writer", "sim", "--sim-state", stateFile, "verify", ImageFile()}) != 0) {
      state.SkipWithError("tolvarex program or verify failed");
      break;
    }
  }
}
BENCHMARK(BM_CliProgramThenVerify64K_TwoProcesses)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same exports in this process, on the same virtual writer with its state file, chosen
// through the same environment variables before the first call.
void BM_LibraryProgramVerify64K_InProcess(benchmark::State& state) {
  ::setenv("TOLVAREX_WRITER", "sim", 1);
  ::setenv("TOLVAREX_SIM_STATE", (Scratch() / "in-process.state").c_str(), 1);
  std::vector<uint8_t> image = BenchImage();
  uint16_t cell = 0;
  WriterContext ctx = BenchContext(image, cell);
  for (auto _ : state) {
    if (Program(&ctx) != TVX_RESULT_SUCCESS || Verify(&ctx) != TVX_RESULT_SUCCESS) {
      state.SkipWithError("operation failed");
      break;
    }
  }
}
BENCHMARK(BM_LibraryProgramVerify64K_InProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The child processes must not inherit settings of whoever runs the benchmark.
  ::unsetenv("TOLVAREX_SIM_FAULTS");
  ::unsetenv("TOLVAREX_SIM_FIRMWARE");
  // The production record every run keeps by default goes into the scratch folder.
  ::unsetenv("TOLVAREX_RECORD");
  ::setenv("XDG_DATA_HOME", Scratch().c_str(), 1);
  ::benchmark::Initialize(&argc, argv);
  if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(Scratch(), ignored);
  return 0;
}
