// What tolvarex serve costs over a record of 1,000,000 rows: the queries behind /api/summary
// (and the lists the page asks for when a row arrives), /api/summary over HTTP as a browser
// gets it, and 200 page clients polling at once while rows keep coming.
//
//   build/dev/bench/dash/dash_bench [--benchmark_filter=...]
//
// The rows are made once per run under /tmp: 8 stations of 4 writers, one chip in 33 failing,
// spread evenly over the last 30 days (a month of a busy line) or, as the worst case, over the
// last day. With PostgreSQL installed the same million rows go onto a scratch line server
// (scripts/pg-scratch.sh, or the one TOLVAREX_TEST_LINE names) and its queries are timed too.
//
// Times are medians of single runs (the *_median rows); the load run reports requests, failed
// requests (it fails if there is one) and the latency's median and 99th percentile.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "dash/dashboard.h"
#include "dash/http_front.h"
#include "record/production_record.h"
#include "record/record_time.h"

#if TVX_WITH_LINE
#include <libpq-fe.h>

#include "line/line_server.h"
#endif

namespace {

using namespace std::chrono;
using tolvarex::record::ProductionRecord;

constexpr int kRows = 1000000;
std::filesystem::path g_dir;

// Insert in one statement and one transaction: a million appends each synced would take hours.
constexpr const char* kFill =
    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1)"
    " INSERT INTO operations (time, station, writer_path, writer_serial, part, operation,"
    " image_checksum, image_name, serial_number, result_code, milliseconds, row_uid,"
    " operator_name, tool_version, library_version, image_sha256, serial_series, serial_text,"
    " serial_outcome, release_name, result_text, pending)"
    " SELECT strftime('%Y-%m-%dT%H:%M:%fZ', ?2 - (?1 - 1 - i) * ?3 / ?1, 'unixepoch'),"
    " 'station-' || (i % 8), '/dev/hidraw' || (i % 32), 'W' || (i % 32), 'TQ47R210A4E2',"
    " 'Program', 4660, 'board.hex', i, CASE WHEN i % 33 = 0 THEN 102 ELSE 101 END, 900,"
    " lower(hex(randomblob(16))), NULL, 'tolvarex 1.1.0.0', '1.1.0.0',"
    " '5f70bf18a086007016e948b04aed3b82103a36bea41755b6cddfaf10ace3c6ef', NULL, NULL, NULL,"
    " 'rel-1', CASE WHEN i % 33 = 0 THEN 'Fail' ELSE 'Pass' END, 0 FROM n";

// The record of a million rows over days, made by the program's own record first (its schema).
std::string RecordOver(int days) {
  const std::string path = (g_dir / ("million-" + std::to_string(days) + "d.db")).string();
  if (std::filesystem::exists(path)) return path;
  std::string error;
  if (!ProductionRecord::Open(path, ProductionRecord::Access::kAppend, &error)) {
    fprintf(stderr, "dash_bench: %s\n", error.c_str());
    std::exit(1);
  }
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_stmt* fill = nullptr;
  if (sqlite3_prepare_v2(db, kFill, -1, &fill, nullptr) != SQLITE_OK) {
    fprintf(stderr, "dash_bench: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  sqlite3_bind_int(fill, 1, kRows);
  sqlite3_bind_double(fill, 2, duration<double>(system_clock::now().time_since_epoch()).count());
  sqlite3_bind_double(fill, 3, days * 86400.0);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  if (sqlite3_step(fill) != SQLITE_DONE) {
    fprintf(stderr, "dash_bench: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(fill);
  sqlite3_close(db);
  return path;
}

tolvarex::record::SummaryWindow WindowNow(int shiftHours) {
  const auto now = system_clock::now();
  return {tolvarex::record::UtcText(now - hours(1)),
          tolvarex::record::UtcText(now - hours(shiftHours)),
          tolvarex::record::UtcText(floor<hours>(now) - hours(23))};
}

class RecordSource final : public tolvarex::dash::DashSource {
 public:
  explicit RecordSource(const std::string& path) {
    std::string error;
    db_ = ProductionRecord::Open(path, ProductionRecord::Access::kRead, &error);
    if (!db_) {
      fprintf(stderr, "dash_bench: %s\n", error.c_str());
      std::exit(1);
    }
  }
  [[nodiscard]] std::string Kind() const override { return "record"; }
  bool NewestId(int64_t* id, std::string* error) override { return db_->NewestId(id, error); }
  bool Summarize(const tolvarex::record::SummaryWindow& w, tolvarex::record::RecordSummary* s,
                 std::string* error) override {
    return db_->Summarize(w, s, error);
  }
  bool RecentFailures(const std::string& since, int limit,
                      std::vector<tolvarex::record::FailureRow>* rows,
                      std::string* error) override {
    return db_->RecentFailures(since, limit, rows, error);
  }
  bool StationStates(const std::string& since, std::vector<tolvarex::record::StationState>* s,
                     std::string* error) override {
    return db_->StationStates(since, s, error);
  }
  bool SeriesStates(std::vector<tolvarex::record::SeriesState>* s, std::string* error) override {
    return db_->SeriesStates(s, error);
  }

 private:
  std::unique_ptr<ProductionRecord> db_;
};

// The summary's queries as a new row makes the server run them: nothing kept.
void BM_RecordSummary(benchmark::State& state) {
  RecordSource source(RecordOver(static_cast<int>(state.range(0))));
  tolvarex::record::RecordSummary summary;
  std::string error;
  for (auto _ : state) {
    if (!source.Summarize(WindowNow(8), &summary, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(summary);
  }
  state.counters["writers"] = static_cast<double>(summary.writers.size());
}
BENCHMARK(BM_RecordSummary)
    ->Arg(30)
    ->Arg(1)
    ->ArgName("days")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

// What the page asks besides the summary when a row arrives.
void BM_RecordLists(benchmark::State& state) {
  RecordSource source(RecordOver(static_cast<int>(state.range(0))));
  std::vector<tolvarex::record::FailureRow> failures;
  std::vector<tolvarex::record::StationState> stations;
  std::vector<tolvarex::record::SeriesState> series;
  std::string error;
  const auto now = system_clock::now();
  for (auto _ : state) {
    const bool read =
        source.RecentFailures(tolvarex::record::UtcText(now - hours(24 * 7)), 20, &failures,
                              &error) &&
        source.StationStates(tolvarex::record::UtcText(now - hours(24)), &stations, &error) &&
        source.SeriesStates(&series, &error);
    if (!read) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_RecordLists)
    ->Arg(30)
    ->Arg(1)
    ->ArgName("days")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// A served record and clients that ask it.
struct Served {
  tolvarex::dash::Dashboard dashboard;
  tolvarex::dash::HttpFront front;
  std::thread thread;
  explicit Served(const std::string& path)
      : dashboard(std::make_unique<RecordSource>(path), nullptr), front(dashboard, "") {
    std::string error;
    if (!front.Bind({"127.0.0.1", 0}, &error)) {
      fprintf(stderr, "dash_bench: %s\n", error.c_str());
      std::exit(1);
    }
    thread = std::thread([this] { front.Run(); });
  }
  ~Served() {
    front.Stop();
    thread.join();
  }
};

// /api/summary as a browser gets it: over HTTP, from what the server keeps between rows.
void BM_HttpSummary(benchmark::State& state) {
  Served served(RecordOver(30));
  httplib::Client client("127.0.0.1", served.front.Port());
  for (auto _ : state) {
    auto answer = client.Get("/api/summary?shift=8");
    if (!answer || answer->status != 200) state.SkipWithError("GET /api/summary failed");
  }
}
BENCHMARK(BM_HttpSummary)->Unit(benchmark::kMillisecond)->Iterations(200);

// 200 page clients, each loading the page and then polling as the page does (every 200 ms here,
// five times the page's rate) 20 times, while a station appends a row every 100 ms. Bounded:
// every client stops after its polls, every request gives up after 10 s.
void BM_TwoHundredClients(benchmark::State& state) {
  const std::string path = RecordOver(30);
  Served served(path);
  constexpr int kClients = 200;
  constexpr int kPolls = 20;
  std::atomic<int> failed{0};
  std::atomic<int> requests{0};
  std::mutex latencyMutex;
  std::vector<double> latencies;
  for (auto _ : state) {
    std::atomic<bool> done{false};
    std::thread appender([&] {
      std::string error;
      auto db = ProductionRecord::Open(path, ProductionRecord::Access::kAppend, &error);
      for (int i = 0; db && !done; ++i) {
        tolvarex::record::RecordRow row;
        row.station = "station-" + std::to_string(i % 8);
        row.writerSerial = "W" + std::to_string(i % 32);
        row.part = "TQ47R210A4E2";
        row.operation = "Program";
        row.resultCode = i % 5 == 0 ? 102 : 101;
        row.toolVersion = "tolvarex 1.1.0.0";
        if (!db->Append(row, &error)) ++failed;
        std::this_thread::sleep_for(milliseconds(100));
      }
    });
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&] {
        httplib::Client client("127.0.0.1", served.front.Port());
        client.set_connection_timeout(10, 0);
        client.set_read_timeout(10, 0);
        std::vector<double> mine;
        const auto get = [&](const std::string& url) -> std::string {
          const auto start = steady_clock::now();
          auto answer = client.Get(url.c_str());
          mine.push_back(duration<double, std::milli>(steady_clock::now() - start).count());
          ++requests;
          if (!answer || answer->status != 200) {
            ++failed;
            return {};
          }
          return answer->body;
        };
        for (const char* url : {"/", "/dash.js", "/dash.css", "/api/texts"}) get(url);
        std::string marker;
        for (int p = 0; p < kPolls; ++p) {
          const std::string body = get("/api/summary?shift=8");
          const auto summary = nlohmann::json::parse(body, nullptr, false);
          const std::string now = summary.is_object() ? summary.value("marker", "") : "";
          if (now != marker) {
            marker = now;
            for (const char* url : {"/api/failures", "/api/stations", "/api/series"}) get(url);
          }
          std::this_thread::sleep_for(milliseconds(200));
        }
        const std::lock_guard lock(latencyMutex);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    }
    for (auto& t : clients) t.join();
    done = true;
    appender.join();
  }
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) {
    return latencies.empty() ? 0.0 : latencies[static_cast<size_t>(q * (latencies.size() - 1))];
  };
  state.counters["requests"] = requests.load();
  state.counters["failed"] = failed.load();
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  if (failed > 0) state.SkipWithError("requests failed");
}
BENCHMARK(BM_TwoHundredClients)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

#if TVX_WITH_LINE
std::string g_line;

std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
  std::map<std::string, std::string> env;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
      value = value.substr(1, value.size() - 2);
    }
    env[line.substr(0, eq)] = value;
  }
  return env;
}

// A million rows on the line server, over the last 30 days, once per run.
bool FillLine(std::string* error) {
  auto admin = tolvarex::line::LineServer::Connect(g_line, error);
  if (!admin || !admin->Init(error)) return false;
  PGconn* conn = PQconnectdb(g_line.c_str());
  const char* fill =
      "INSERT INTO tolvarex.record_row (row_uid, time, station, tool_version, library_version,"
      " writer_path, writer_serial, part, operation, image_name, image_sha256, release_name,"
      " result_code, result_text, milliseconds)"
      " SELECT gen_random_uuid()::text, now() - i * interval '1 second' * 30 * 86400 / 1000000,"
      " 'station-' || (i % 8), 'tolvarex 1.1.0.0', '1.1.0.0', '/dev/hidraw' || (i % 32),"
      " 'W' || (i % 32), 'TQ47R210A4E2', 'Program', 'board.hex',"
      " '5f70bf18a086007016e948b04aed3b82103a36bea41755b6cddfaf10ace3c6ef', 'rel-1',"
      " CASE WHEN i % 33 = 0 THEN 102 ELSE 101 END,"
      " CASE WHEN i % 33 = 0 THEN 'Fail' ELSE 'Pass' END, 900"
      " FROM generate_series(0, 999999) AS i";
  PGresult* r = PQexec(conn, fill);
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
  if (!ok) *error = PQerrorMessage(conn);
  PQclear(r);
  // As autovacuum leaves an insert-only table: its pages marked visible to all.
  PQclear(PQexec(conn, "VACUUM ANALYZE tolvarex.record_row"));
  PQfinish(conn);
  return ok;
}

void BM_LineSummary(benchmark::State& state) {
  std::string error;
  auto line = tolvarex::line::LineServer::Connect(g_line, &error);
  if (!line) {
    state.SkipWithError(error.c_str());
    return;
  }
  tolvarex::record::RecordSummary summary;
  for (auto _ : state) {
    if (!line->Summarize(WindowNow(8), &summary, &error)) state.SkipWithError(error.c_str());
  }
  state.counters["writers"] = static_cast<double>(summary.writers.size());
}
BENCHMARK(BM_LineSummary)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

void BM_LineLists(benchmark::State& state) {
  std::string error;
  auto line = tolvarex::line::LineServer::Connect(g_line, &error);
  if (!line) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::vector<tolvarex::record::FailureRow> failures;
  std::vector<tolvarex::record::StationState> stations;
  std::vector<tolvarex::record::SeriesState> series;
  const auto now = system_clock::now();
  for (auto _ : state) {
    const bool read =
        line->RecentFailures(tolvarex::record::UtcText(now - hours(24 * 7)), 20, &failures,
                             &error) &&
        line->StationStates(tolvarex::record::UtcText(now - hours(24)), &stations, &error) &&
        line->SeriesStates(&series, &error);
    if (!read) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_LineLists)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
#endif

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  char folder[] = "/tmp/tvx-dash-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    perror("dash_bench: mkdtemp");
    return 1;
  }
  g_dir = folder;
  // The scratch server runs as another user when this runs as root: it must see its folder.
  chmod(folder, 0755);
  std::string pgDir;
#if TVX_WITH_LINE
  if (const char* conninfo = getenv("TOLVAREX_TEST_LINE")) {
    g_line = conninfo;
  } else {
    pgDir = g_dir.string() + "/pg";
    const std::string start =
        std::string("bash '") + TVX_PG_SCRATCH + "' start '" + pgDir + "' >/dev/null";
    if (std::system(start.c_str()) == 0) {
      const auto env = ReadEnvFile(pgDir + "/env");
      g_line = env.count("TOLVAREX_TEST_LINE") ? env.at("TOLVAREX_TEST_LINE") : "";
      if (env.count("PGPASSFILE")) setenv("PGPASSFILE", env.at("PGPASSFILE").c_str(), 1);
    } else {
      fprintf(stderr, "dash_bench: no scratch PostgreSQL: the line server's queries are skipped\n");
      pgDir.clear();
    }
  }
  std::string error;
  if (!g_line.empty() && !FillLine(&error)) {
    fprintf(stderr, "dash_bench: the line server's rows: %s\n", error.c_str());
    g_line.clear();
  }
  if (g_line.empty()) benchmark::AddCustomContext("line", "skipped");
#endif
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
#if TVX_WITH_LINE
  if (!pgDir.empty()) {
    const std::string stop = std::string("bash '") + TVX_PG_SCRATCH + "' stop '" + pgDir + "'";
    (void)std::system(stop.c_str());
  }
#endif
  std::filesystem::remove_all(g_dir);
  return 0;
}
