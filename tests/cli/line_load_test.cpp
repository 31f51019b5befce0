// A line under load and faults: eight stations, each a gang of four virtual writers drawing
// serial numbers from one series, all against the line tests' PostgreSQL server. While they run
// the server is restarted at once and one station's gang is killed with every writer in it. After
// each station's line sync, the server must hold every row of every station once, and no number
// may have gone onto two chips.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "cli_test_support.h"
#include "line_server_fixture.h"

namespace tolvarex::test {
namespace {

namespace fs = std::filesystem;
using line::Login;

constexpr int kStations = 8;
constexpr int kWriters = 4;
// Fifty gang runs per station; the sanitizer build, several times slower, runs fewer.
int Runs() {
  const char* runs = std::getenv("TOLVAREX_TEST_LOAD_RUNS");
  return runs != nullptr && std::atoi(runs) > 2 ? std::atoi(runs) : 50;
}
constexpr int kKilledStation = 3;

class LineLoadTest : public line::LineServerTest {
 protected:
  void SetUp() override {
    LineServerTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (ServerDir().empty()) GTEST_SKIP() << "the server was given, so this test cannot restart it";
    dir_ = FreshScratchFolder("tvx_line_load");
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  struct Station {
    std::string name;
    fs::path dir;
    std::vector<std::string> Args(const std::string& series, const fs::path& image) const {
      std::string writers;
      for (int w = 1; w <= kWriters; ++w) {
        writers += (w > 1 ? ",sim:" : "sim:") + (dir / ("w" + std::to_string(w))).string();
      }
      return {"--json",
              "--record",
              (dir / "record.db").string(),
              "--station",
              name,
              "--line",
              Conninfo(Login::kStation),
              "gang",
              "program",
              image.string(),
              "--writers",
              writers,
              "--serial-series",
              series};
    }
  };

  // Starts the gang in a process group of its own, waits until one of its writers is inside
  // Program, then kills the group: the gang and every writer at once, as a pulled plug would.
  static bool KillInsideProgram(const std::vector<std::string>& args) {
    std::vector<std::string> store{TVX_CLI_PATH};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "TOLVAREX_", 9) != 0) environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      return false;  // other threads spawn too: the pipe is this gang's
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t gang = -1;
    const int spawned = posix_spawn(&gang, TVX_CLI_PATH, &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    if (spawned != 0) {
      ::close(fds[0]);
      return false;
    }
    std::string pending;
    bool inside = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!inside && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, static_cast<size_t>(n));
      size_t end;
      while (!inside && (end = pending.find('\n')) != std::string::npos) {
        const auto e = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
        pending.erase(0, end + 1);
        inside = !e.is_discarded() && e.value("event", "") == "start" &&
                 e.value("operation_key", "") == "program";
      }
    }
    ::kill(-gang, SIGKILL);
    ::waitpid(gang, nullptr, 0);
    ::close(fds[0]);
    return inside;
  }

  fs::path dir_;
};

TEST_F(LineLoadTest, EveryRowOnceAndNoNumberTwiceThroughARestartAndAKilledStation) {
  const std::string series = NewSeries("load", 1, 0xFFFFF);
  std::vector<uint8_t> image(2048);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + 7);
  WriteBytes(dir_ / "image.bin", image);
  std::vector<Station> stations;
  for (int s = 0; s < kStations; ++s) {
    stations.push_back({Unique("load" + std::to_string(s)), dir_ / ("s" + std::to_string(s))});
    fs::create_directories(stations.back().dir);
  }

  const int runs = Runs();
  std::atomic<int> runsDone{0};
  std::mutex mutex;
  std::map<int, int> statuses;  // exit status -> runs
  std::vector<std::string> timedOut;
  std::vector<std::thread> threads;
  for (int s = 0; s < kStations; ++s) {
    threads.emplace_back([&, s] {
      const Station& station = stations[static_cast<size_t>(s)];
      const auto args = station.Args(series, dir_ / "image.bin");
      for (int r = 0; r < runs; ++r) {
        if (s == kKilledStation && r == runs * 3 / 4) {
          // A gang that could draw no number (the restart) never reaches Program: again.
          bool killed = false;
          for (int tries = 0; !killed && tries < 10; ++tries) killed = KillInsideProgram(args);
          EXPECT_TRUE(killed) << "no gang of " << station.name << " reached Program";
        } else {
          const CliOutcome run =
              RunProgram(TVX_CLI_PATH, args, {}, station.dir, std::chrono::seconds(120));
          const std::lock_guard lock(mutex);
          if (run.timedOut) timedOut.push_back(station.name + ": " + run.err);
          statuses[run.status]++;
        }
        ++runsDone;
      }
    });
  }
  // The restart falls in the middle of the stations' runs, whatever the machine's speed.
  while (runsDone < kStations * runs / 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(RestartServer());
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(timedOut.empty()) << timedOut.front();
  // Most runs pass; the few the restart caught fail as a writer's run without a number does.
  EXPECT_GE(statuses[0], kStations * runs / 2) << ::testing::PrintToString(statuses);

  std::map<std::string, std::string> local;  // row_uid -> station
  std::vector<nlohmann::json> localRows;
  for (const Station& station : stations) {
    const CliOutcome sync =
        RunProgram(TVX_CLI_PATH,
                   {"--json", "--record", (station.dir / "record.db").string(), "--station",
                    station.name, "--line", Conninfo(Login::kStation), "line", "sync"},
                   {}, station.dir, std::chrono::seconds(120));
    ASSERT_EQ(sync.status, 0) << station.name << ": " << sync.err;
    const CliOutcome log = RunProgram(
        TVX_CLI_PATH, {"--json", "--record", (station.dir / "record.db").string(), "log"}, {},
        station.dir, std::chrono::seconds(120));
    ASSERT_EQ(log.status, 0) << log.err;
    for (const auto& e : JsonLines(log.out)) {
      if (e.value("event", "") != "row") continue;
      EXPECT_EQ(e["row"]["pending"], false) << e;
      EXPECT_TRUE(local.emplace(e["row"]["row_uid"], station.name).second) << e;
      localRows.push_back(e["row"]);
    }
  }

  // Every station's rows on the server, each once, and nothing else of theirs.
  std::set<std::string> names;
  for (const Station& station : stations) names.insert(station.name);
  const CliOutcome lineLog = RunProgram(
      TVX_CLI_PATH, {"--json", "--line", Conninfo(Login::kStation), "log", "--line-server"}, {},
      dir_, std::chrono::seconds(120));
  ASSERT_EQ(lineLog.status, 0) << lineLog.err;
  std::map<std::string, std::string> onServer;
  for (const auto& e : JsonLines(lineLog.out)) {
    if (e.value("event", "") != "row" || !names.count(e["row"]["station"])) continue;
    EXPECT_TRUE(onServer.emplace(e["row"]["row_uid"], e["row"]["station"]).second) << e;
  }
  EXPECT_EQ(onServer, local);
  EXPECT_GT(local.size(), static_cast<size_t>(kStations * runs / 2 * kWriters * 3));

  // A number settles with the chip's last row: written on one chip at most, and spent or
  // returned by the rows' own word. A number the killed station's writers drew and never settled
  // stays drawn, and is never handed out again.
  std::map<uint32_t, std::vector<std::string>> outcomes;
  const auto RowsOf = [&localRows](uint32_t number) {
    std::string text;
    for (const auto& row : localRows) {
      if (row["serial_number"] == number) text += "\n" + row.dump();
    }
    return text;
  };
  for (const auto& row : localRows) {
    if (row["serial_outcome"].is_string() && row["serial_outcome"] != "")
      outcomes[row["serial_number"].get<uint32_t>()].push_back(row["serial_outcome"]);
  }
  const auto states =
      Sql(Login::kAdmin, "SELECT number, state FROM tolvarex.serial_number WHERE series = $1",
          {series});
  ASSERT_TRUE(states.ok) << states.error;
  std::map<uint32_t, std::string> stateOf;
  for (const auto& r : states.rows) {
    stateOf[static_cast<uint32_t>(std::stoul(r[0].value_or("0")))] = r[1].value_or("");
  }
  for (const auto& [number, said] : outcomes) {
    const auto times = [&said = said](const std::string& outcome) {
      return std::count(said.begin(), said.end(), outcome);
    };
    EXPECT_LE(times("written") + times("spent"), 1) << number << ": on more than one chip";
    const std::string state = stateOf.count(number) ? stateOf[number] : "not drawn";
    if (times("written") + times("spent") == 1) {
      EXPECT_EQ(times(state), 1) << number << " is " << state << " on the server" << RowsOf(number);
    } else {
      // Handed out again first; drawn when the chip that got it next was cut off.
      EXPECT_TRUE(state == "returned" || state == "drawn")
          << number << " is " << state << RowsOf(number);
    }
  }
  int drawn = 0;
  int written = 0;
  for (const auto& [number, state] : stateOf) {
    if (state == "drawn") {
      const auto& said = outcomes[number];
      EXPECT_EQ(std::count(said.begin(), said.end(), "returned"), std::ssize(said))
          << number << ": settled here but drawn on the server: " << ::testing::PrintToString(said)
          << RowsOf(number);
      ++drawn;
    }
    written += state == "written";
  }
  EXPECT_GE(written, statuses[0] * kWriters) << "each passing run wrote one number per writer";
  // A drawn number no row settled: the killed gang's, or one whose draw the restart cut off.
  int failedRuns = 0;
  for (const auto& [status, count] : statuses) failedRuns += status == 0 ? 0 : count;
  EXPECT_LE(drawn, kWriters * (1 + failedRuns));
  std::cout << "runs by exit status " << ::testing::PrintToString(statuses) << "; " << local.size()
            << " rows; " << written << " numbers written, " << drawn
            << " drawn and never settled\n";
}

}  // namespace
}  // namespace tolvarex::test
