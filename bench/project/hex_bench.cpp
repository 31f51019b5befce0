// ParseIntelHex (with Flatten, the whole job of turning HEX text into a flat image) against
// objcopy and srec_cat converting the same file to binary, in MB/s of HEX text, all on CPU
// time. The external tools pay their process start on every iteration, as a user of them
// would; the 16 MiB file is where their throughput shows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "project/intel_hex.h"

extern char** environ;

namespace {

// Heap accounting for the peak-memory counter.
std::atomic<size_t> g_heapNow{0};
std::atomic<size_t> g_heapPeak{0};

void NoteAlloc(void* p) {
  if (p == nullptr) return;
  const size_t now = g_heapNow += malloc_usable_size(p);
  size_t peak = g_heapPeak.load();
  while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
  }
}

// Out of line so the compiler does not pair the free below with the new it sees inlined.
[[gnu::noinline]] void Release(void* p) {
  if (p == nullptr) return;
  g_heapNow -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  NoteAlloc(p);
  return p;
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }

namespace {

enum Size { kImage64KiB, kText64KiB, kText16MiB };

// 16-byte data records with an extended linear address record at every 64 KiB, CRLF lines:
// the shape of a compiler's output. Stops when either the image or the text reaches its size.
std::string MakeHex(size_t imageLimit, size_t textLimit) {
  std::string text;
  text.reserve(textLimit + 64);
  char line[64];
  uint32_t value = 0x12345678;
  for (size_t address = 0; address < imageLimit && text.size() + 45 <= textLimit; address += 16) {
    if (address % 65536 == 0) {
      const unsigned high = static_cast<unsigned>(address >> 16);
      const unsigned sum = 2 + 4 + (high >> 8) + (high & 0xFF);
      std::snprintf(line, sizeof line, ":02000004%04X%02X\r\n", high, (0x100 - sum) & 0xFF);
      text += line;
    }
    const unsigned low = static_cast<unsigned>(address & 0xFFFF);
    unsigned sum = 16 + (low >> 8) + (low & 0xFF);
    int n = std::snprintf(line, sizeof line, ":10%04X00", low);
    for (int i = 0; i < 16; ++i) {
      value = value * 1103515245u + 12345u;
      const unsigned b = (value >> 16) & 0xFF;
      sum += b;
      n += std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X", b);
    }
    std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%02X\r\n", (0x100 - sum) & 0xFF);
    text += line;
  }
  text += ":00000001FF\r\n";
  return text;
}

const std::string& Hex(Size size) {
  static const std::string image64 = MakeHex(65536, SIZE_MAX);
  static const std::string text64 = MakeHex(SIZE_MAX, 65536);
  static const std::string text16m = MakeHex(SIZE_MAX, 16u << 20);
  return size == kImage64KiB ? image64 : size == kText64KiB ? text64 : text16m;
}

const char* Label(Size size) {
  return size == kImage64KiB ? "image 64 KiB" : size == kText64KiB ? "text 64 KiB" : "text 16 MiB";
}

void BM_ParseIntelHex(benchmark::State& state) {
  const auto size = static_cast<Size>(state.range(0));
  const std::string& text = Hex(size);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  size_t imageBytes = 0;
  for (auto _ : state) {
    const tolvarex::HexImage image = ParseIntelHex(bytes, tolvarex::HexAddressRule::AsStored);
    std::vector<uint8_t> flat = image.Flatten();
    benchmark::DoNotOptimize(flat.data());
    imageBytes = flat.size();
  }
  // One more run outside the timing for the heap peak: the text held plus what parsing and
  // flattening add on top of it.
  const size_t base = g_heapNow.load();
  g_heapPeak = base;
  {
    const tolvarex::HexImage image = ParseIntelHex(bytes, tolvarex::HexAddressRule::AsStored);
    benchmark::DoNotOptimize(image.Flatten().data());
  }
  const double peak = static_cast<double>(text.size() + g_heapPeak.load() - base);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
  state.counters["image_bytes"] = static_cast<double>(imageBytes);
  state.counters["peak_over_text"] = peak / static_cast<double>(text.size());
  state.SetLabel(Label(size));
}

// Runs argv to completion and gives the CPU seconds it used (user + system), so the tools are
// compared with the parser on CPU time also when other work shares the machine; nullopt when
// it cannot start or fails.
std::optional<double> Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void ExternalTool(benchmark::State& state, bool objcopy) {
  const auto size = static_cast<Size>(state.range(0));
  const std::string& text = Hex(size);
  const auto dir =
      std::filesystem::temp_directory_path() / ("tolvarex_hex_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.hex").string();
  const std::string out = (dir / "out.bin").string();
  std::ofstream(in, std::ios::binary) << text;
  const std::vector<std::string> args =
      objcopy ? std::vector<std::string>{"objcopy", "-I", "ihex", "-O", "binary", in, out}
              : std::vector<std::string>{"srec_cat", in, "-Intel", "-o", out, "-binary"};
  for (auto _ : state) {
    const auto cpu = Run(args);
    if (!cpu.has_value()) {
      state.SkipWithError("tool failed or is missing");
      break;
    }
    state.SetIterationTime(*cpu);
  }
  std::filesystem::remove_all(dir);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(Label(size));
}

void BM_Objcopy(benchmark::State& state) { ExternalTool(state, true); }
void BM_SrecCat(benchmark::State& state) { ExternalTool(state, false); }

BENCHMARK(BM_ParseIntelHex)
    ->Arg(kImage64KiB)
    ->Arg(kText64KiB)
    ->Arg(kText16MiB)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Objcopy)
    ->Arg(kImage64KiB)
    ->Arg(kText16MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_SrecCat)
    ->Arg(kImage64KiB)
    ->Arg(kText16MiB)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
