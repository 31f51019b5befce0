// What the line server costs a writer per chip: one serial number drawn and one record row
// committed with it (each its own transaction, each synced to disk by the server), alone and
// with 32 writers at once, each on its own connection as a station's writers would be.
//
//   build/dev/bench/line/line_bench
//     starts a scratch server under /tmp through scripts/pg-scratch.sh (needs Debian's
//     postgresql-15; as root it runs the server as the "postgres" user) and deletes it after;
//   TOLVAREX_TEST_LINE='host=... user=... dbname=...' PGPASSFILE=...
//   build/dev/bench/line/line_bench
//     uses that server instead, as an administrator (it runs the init and creates its own
//     series); TOLVAREX_TEST_LINE_TCP, when set, is the same server over TCP.
//
// Per chip it reports the median and the 99th percentile in milliseconds; the 32-writer run
// reports chips per second (items_per_second) for the whole line. A chip needs two commits
// the server flushes to disk (the draw before the chip, the row after it), so on loopback the
// disk's flush time (pg_test_fsync shows it) sets the floor, twice over.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "line/line_server.h"
#include "line/row_uid.h"
#include "tolvarex/tolvarex.h"

namespace {

using tolvarex::line::LineRow;
using tolvarex::line::LineServer;

std::string g_socket;  // the administrator's connection through the Unix socket
std::string g_tcp;     // the same over 127.0.0.1, "" when unknown
std::string g_series;

LineRow ChipRow(const std::string& station, uint32_t number) {
  LineRow row;
  row.row_uid = tolvarex::line::NewRowUid();
  row.time = "2026-12-16T14:03:07.250Z";
  row.station = station;
  row.tool_version = "1.1.0.0";
  row.library_version = "1.1.0.0";
  row.writer_path = "sim:w1";
  row.writer_serial = "TVX-1";
  row.part = "TQ47R210A4E2";
  row.operation = "Program";
  row.image_name = "board.hex";
  row.image_sha256 = "5f70bf18a086007016e948b04aed3b82103a36bea41755b6cddfaf10ace3c6ef";
  row.image_checksum = 0x1234;
  row.serial_series = g_series;
  row.serial_number = number;
  row.serial_text = std::to_string(number);
  row.serial_outcome = tolvarex::line::SerialOutcome::kWritten;
  row.result_code = TVX_RESULT_SUCCESS;
  row.result_text = "Program succeeded";
  row.milliseconds = 812;
  return row;
}

// One chip's bookkeeping; false (and the benchmark stops with the error) when the server said no.
bool Chip(benchmark::State& state, LineServer& server, const std::string& station) {
  std::string error;
  const auto numbers = server.Draw(g_series, station, 1, &error);
  if (!numbers) {
    state.SkipWithError(error.c_str());
    return false;
  }
  if (server.Upload(ChipRow(station, numbers->front()), &error) !=
      LineServer::UploadResult::kStored) {
    state.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

void ReportLatencies(benchmark::State& state, std::vector<double>& ms,
                     benchmark::Counter::Flags flags) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = benchmark::Counter(ms[ms.size() / 2], flags);
  state.counters["p99_ms"] = benchmark::Counter(ms[ms.size() * 99 / 100], flags);
}

// (a) Alone: Draw(1) + Upload over the socket or loopback TCP. With sync:0 the server skips
// its flush at commit (synchronous_commit off for these connections only): never a setting
// for a line, where a draw must be on disk before its number goes onto a chip, but it shows
// how much of a chip's time is the library and the server and how much the disk's flush.
void BM_ChipBookkeeping(benchmark::State& state) {
  std::string conninfo = state.range(0) ? g_tcp : g_socket;
  if (conninfo.empty()) {
    state.SkipWithError("no TCP connection string");
    return;
  }
  if (!state.range(1)) conninfo += " options='-c synchronous_commit=off'";
  std::string error;
  auto server = LineServer::Connect(conninfo, &error);
  if (!server) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!Chip(state, *server, "bench-alone")) break;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  ReportLatencies(state, ms, benchmark::Counter::kDefaults);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChipBookkeeping)
    ->ArgNames({"tcp", "sync"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->MinTime(3.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// (b) 32 writers at once on one series, each thread its own connection over loopback TCP,
// drawing one number per chip (lease:1) or a block of ten at a time (lease:10).
void BM_ThirtyTwoWriters(benchmark::State& state) {
  std::string error;
  auto server = LineServer::Connect(g_tcp.empty() ? g_socket : g_tcp, &error);
  if (!server) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::string station = "bench-writer-" + std::to_string(state.thread_index());
  const int lease = static_cast<int>(state.range(0));
  std::vector<uint32_t> leased;
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (leased.empty()) {
      const auto numbers = server->Draw(g_series, station, lease, &error);
      if (!numbers) {
        state.SkipWithError(error.c_str());
        break;
      }
      leased.assign(numbers->rbegin(), numbers->rend());
    }
    if (server->Upload(ChipRow(station, leased.back()), &error) !=
        LineServer::UploadResult::kStored) {
      state.SkipWithError(error.c_str());
      break;
    }
    leased.pop_back();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  // A clean exit gives the unused rest of a lease back.
  if (!leased.empty() && !server->ReturnLease(g_series, station, leased, &error)) {
    state.SkipWithError(error.c_str());
  }
  // Each thread's median and 99th percentile, averaged over the threads.
  ReportLatencies(state, ms, benchmark::Counter::kAvgThreads);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThirtyTwoWriters)
    ->ArgName("lease")
    ->Arg(1)
    ->Arg(10)
    ->Threads(32)
    ->MinTime(5.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
      value = value.substr(1, value.size() - 2);
    }
    values[line.substr(0, eq)] = value;
  }
  return values;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::string dir;
  if (const char* conninfo = getenv("TOLVAREX_TEST_LINE")) {
    g_socket = conninfo;
    if (const char* tcp = getenv("TOLVAREX_TEST_LINE_TCP")) g_tcp = tcp;
  } else {
    char folder[] = "/tmp/tvx-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
      perror("line_bench: mkdtemp");
      return 1;
    }
    dir = folder;
    const std::string start =
        std::string("bash '") + TVX_PG_SCRATCH + "' start '" + dir + "' >/dev/null";
    const int status = std::system(start.c_str());
    if (status != 0) {
      fprintf(stderr, "line_bench: scripts/pg-scratch.sh could not start a server%s\n",
              WEXITSTATUS(status) == 77 ? " (no PostgreSQL server programs: postgresql-15)" : "");
      rmdir(dir.c_str());
      return WEXITSTATUS(status) == 77 ? 77 : 1;
    }
    const auto env = ReadEnvFile(dir + "/env");
    g_socket = env.count("TOLVAREX_TEST_LINE") ? env.at("TOLVAREX_TEST_LINE") : "";
    g_tcp = env.count("TOLVAREX_TEST_LINE_TCP") ? env.at("TOLVAREX_TEST_LINE_TCP") : "";
    if (env.count("PGPASSFILE")) setenv("PGPASSFILE", env.at("PGPASSFILE").c_str(), 1);
  }

  int result = 0;
  std::string error;
  auto admin = LineServer::Connect(g_socket, &error);
  g_series = "bench-" + std::to_string(getpid()) + "-" + tolvarex::line::NewRowUid().substr(0, 8);
  if (!admin || !admin->Init(&error) ||
      !admin->CreateSeries({g_series, 1, 4000000000u, 1, "{n:08X}"}, &error)) {
    fprintf(stderr, "line_bench: %s\n", error.c_str());
    result = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
  }
  admin.reset();
  benchmark::Shutdown();
  if (!dir.empty()) {
    const std::string stop = std::string("bash '") + TVX_PG_SCRATCH + "' stop '" + dir + "'";
    if (std::system(stop.c_str()) != 0) result = 1;
  }
  return result;
}
