// Several virtual writers at once, each a child process with its own state file: selection by
// serial and path, gang runs, and serial numbers drawn from one counter across runs.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "cli_test_support.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "record/production_record.h"
#include "sim/virtual_writer.h"

namespace tolvarex::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kSerialAt = 0x2000;  // the 16 serial bytes, inside the image

class GangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshScratchFolder("tvx_gang");
    image_.resize(0x4000);
    for (size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    // The serial's place is left erased, as an image built for serial numbers leaves it.
    std::fill(image_.begin() + kSerialAt, image_.begin() + kSerialAt + 16, uint8_t{0xFF});
    WriteBytes(dir_ / "image.bin", image_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string State(int writer) const { return (dir_ / ("w" + std::to_string(writer))).string(); }
  std::string Writers() const {
    std::string list;
    for (int w = 1; w <= 4; ++w) list += (w > 1 ? "," : "") + std::string("sim:") + State(w);
    return list;
  }
  CliOutcome Gang(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{
        "--json",          "gang",    "program",          (dir_ / "image.bin").string(),
        "--writers",       Writers(), "--serial-counter", (dir_ / "serial.counter").string(),
        "--serial-string", "LINE-A",  "--serial-address", "2000"};
    // A counter that exists goes on from its own next number; naming another is refused.
    if (!fs::exists(dir_ / "serial.counter")) args.insert(args.end(), {"--serial-number", "A000"});
    args.insert(args.end(), extra.begin(), extra.end());
    return RunProgram(TVX_CLI_PATH, args, {}, dir_, std::chrono::seconds(60));
  }
  // The 16 serial bytes as the writer's chip holds them.
  std::vector<uint8_t> ChipSerial(int writer) const {
    link::FakeClock clock;
    sim::VirtualWriter chip(clock, link::kWriterVendorId);
    EXPECT_TRUE(chip.LoadState(State(writer)));
    const auto& flash = chip.chip().flash;
    return {flash.begin() + kSerialAt, flash.begin() + kSerialAt + 16};
  }
  static uint32_t NumberOf(const std::vector<uint8_t>& serial) {
    return serial[12] | serial[13] << 8 | serial[14] << 16 |
           static_cast<uint32_t>(serial[15]) << 24;
  }
  // writer -> the serial events' states, in order
  static std::map<int, std::vector<std::string>> SerialStates(
      const std::vector<nlohmann::json>& events, std::map<int, uint32_t>* numbers) {
    std::map<int, std::vector<std::string>> states;
    for (const auto& e : events) {
      if (e.value("event", "") != "serial") continue;
      states[e["writer"].get<int>()].push_back(e["serial_outcome"]);
      if (numbers != nullptr) {
        (*numbers)[e["writer"].get<int>()] = e["serial_number"].get<uint32_t>();
      }
    }
    return states;
  }
  static std::map<int, int> Exits(const std::vector<nlohmann::json>& events) {
    std::map<int, int> exits;
    for (const auto& e : events) {
      if (e.value("event", "") == "writer-done") exits[e["writer"].get<int>()] = e["exit_status"];
    }
    return exits;
  }

  std::string Label(int writer) const { return "sim:" + State(writer); }
  // The production record's rows, through tolvarex log.
  std::vector<nlohmann::json> LogRows() {
    const auto run = RunProgram(TVX_CLI_PATH, {"--json", "log"}, {}, dir_);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<nlohmann::json> rows;
    for (auto& e : JsonLines(run.out)) {
      if (e["event"] == "row") rows.push_back(std::move(e["row"]));
    }
    return rows;
  }
  std::string RecordIntegrity() const {
    std::string error;
    const auto record =
        record::ProductionRecord::Open((dir_ / "tolvarex" / "production.db").string(),
                                       record::ProductionRecord::Access::kAppend, &error);
    return record ? record->IntegrityCheck() : error;
  }

  fs::path dir_;
  std::vector<uint8_t> image_;
};

TEST_F(GangTest, EveryWriterLeavesItsRowsWithTheNumberItWrote) {
  ASSERT_EQ(Gang({"--station", "cell-2"}).status, 0);
  const auto rows = LogRows();
  ASSERT_EQ(rows.size(), 12u);
  for (int w = 1; w <= 4; ++w) {
    std::vector<std::string> ops;
    for (const auto& r : rows) {
      if (r["writer_path"] != Label(w)) continue;
      ops.push_back(r["operation"]);
      EXPECT_EQ(r["result_code"], 101);
      EXPECT_EQ(r["station"], "cell-2");
      if (r["operation"] == "Erase") {
        EXPECT_TRUE(r["serial_number"].is_null());
      } else {
        EXPECT_EQ(r["serial_number"], NumberOf(ChipSerial(w))) << w;
      }
    }
    EXPECT_EQ(ops, (std::vector<std::string>{"Erase", "Program", "Verify"})) << w;
  }

  // A writer unplugged mid-Program: its failed row carries the number it spent.
  const auto run = Gang({"--sim-faults", "2=unplug-after-transfers=30"});
  std::map<int, uint32_t> numbers;
  SerialStates(JsonLines(run.out), &numbers);
  const auto after = LogRows();
  ASSERT_EQ(after.size(), 12u + 11u);
  const auto failed = std::find_if(after.begin() + 12, after.end(),
                                   [](const auto& r) { return r["result_code"] != 101; });
  ASSERT_NE(failed, after.end());
  EXPECT_EQ((*failed)["writer_path"], Label(2));
  EXPECT_EQ((*failed)["operation"], "Program");
  EXPECT_EQ((*failed)["serial_number"], numbers.at(2));
}

// A gang run as another program sees it: its events line by line while it runs.
class GangKillTest : public GangTest {
 protected:
  void SetUp() override {
    GangTest::SetUp();
    // Writers orphaned by the kill come back to this process, which waits for them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }

  // Starts gang program on four slow writers in a process group of its own; out gets the read
  // end of its stdout.
  pid_t Start(int& out) {
    std::vector<std::string> args{TVX_CLI_PATH,
                                  "--json",
                                  "gang",
                                  "program",
                                  (dir_ / "image.bin").string(),
                                  "--writers",
                                  Writers(),
                                  "--serial-counter",
                                  (dir_ / "serial.counter").string(),
                                  "--serial-number",
                                  "A000",
                                  "--serial-address",
                                  "2000",
                                  "--sim-latency",
                                  "5"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment{"XDG_DATA_HOME=" + dir_.string()};
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "TOLVAREX_", 9) != 0 && std::strncmp(*e, "XDG_DATA_HOME=", 14) != 0)
        environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, TVX_CLI_PATH, &actions, &attr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[1]);
    out = fds[0];
    return pid;
  }

  // Reads events until `stop` says so or the output ends; false when neither came in time.
  static bool ReadUntil(int fd, std::string& pending, std::vector<nlohmann::json>& events,
                        const std::function<bool(const nlohmann::json&)>& stop) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        auto e = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
        pending.erase(0, end + 1);
        if (e.is_discarded()) continue;
        events.push_back(e);
        if (stop && stop(e)) return true;
      }
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return !stop;
      pending.append(buffer, static_cast<size_t>(n));
    }
    return false;
  }

  // Waits for every process left of the run: the gang's children come back to this one.
  static void ReapAll() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      const pid_t done = ::waitpid(-1, nullptr, WNOHANG);
      if (done < 0 && errno == ECHILD) return;
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the writers did not end";
  }
};

// As a power loss: the gang and every writer stopped at once while chips are being written.
TEST_F(GangKillTest, AllKilledMidRunKeepTheRowOfEveryResultAlreadyShown) {
  int out = -1;
  const pid_t gang = Start(out);
  std::string pending;
  std::vector<nlohmann::json> events;
  ASSERT_TRUE(ReadUntil(out, pending, events, [](const nlohmann::json& e) {
    return e.value("event", "") == "result" && e.value("operation_key", "") == "program";
  }));
  ::kill(-gang, SIGKILL);
  ASSERT_TRUE(ReadUntil(out, pending, events, nullptr));  // what was already on its way
  ::close(out);
  ReapAll();

  std::map<std::pair<std::string, std::string>, int> shown, kept;
  int verified = 0;
  for (const auto& e : events) {
    if (e.value("event", "") != "result") continue;
    // A result names its operation as the row does.
    shown[{e["label"], e["operation"]}]++;
    verified += e["operation_key"] == "verify";
  }
  EXPECT_LT(verified, 4) << "the kill came after every chip was done";
  EXPECT_EQ(RecordIntegrity(), "ok");
  const auto rows = LogRows();
  for (const auto& r : rows) kept[{r["writer_path"], r["operation"]}]++;
  for (const auto& [key, count] : shown) {
    EXPECT_GE(kept[key], count) << key.first << " " << key.second << ": a shown result has no row";
  }
  // At most the operation under way on each writer has a row no event showed.
  size_t results = 0;
  for (const auto& [key, count] : shown) results += static_cast<size_t>(count);
  EXPECT_LE(rows.size(), results + 4);
}

// Only the gang killed: each writer finishes its chip, records it and settles its number.
TEST_F(GangKillTest, WritersOutliveAKilledGangAndRecordTheirChips) {
  int out = -1;
  const pid_t gang = Start(out);
  std::string pending;
  std::vector<nlohmann::json> events;
  ASSERT_TRUE(ReadUntil(out, pending, events, [](const nlohmann::json& e) {
    return e.value("event", "") == "start" && e.value("operation_key", "") == "program";
  }));
  ::kill(gang, SIGKILL);
  ::close(out);
  ReapAll();

  EXPECT_EQ(RecordIntegrity(), "ok");
  const auto rows = LogRows();
  std::set<uint32_t> numbers;
  for (int w = 1; w <= 4; ++w) {
    std::vector<std::string> ops;
    for (const auto& r : rows) {
      if (r["writer_path"] != Label(w)) continue;
      ops.push_back(r["operation"]);
      EXPECT_EQ(r["result_code"], 101);
    }
    EXPECT_EQ(ops, (std::vector<std::string>{"Erase", "Program", "Verify"})) << w;
    numbers.insert(NumberOf(ChipSerial(w)));
  }
  EXPECT_EQ(numbers, (std::set<uint32_t>{0xA000, 0xA001, 0xA002, 0xA003}));
  const std::string counter = ReadWhole(dir_ / "serial.counter");
  EXPECT_NE(counter.find("next=" + std::to_string(0xA004) + "\n"), std::string::npos) << counter;
}

// The pid of the gang child that drives writer w, found by the state file in its environment.
pid_t ChildOf(pid_t gang, const std::string& state) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 2));
    char st = 0;
    pid_t parent = 0;
    fields >> st >> parent;
    if (parent != gang) continue;
    const std::string environment = ReadWhole(entry.path() / "environ");
    if (environment.find("TOLVAREX_SIM_STATE=" + state + std::string(1, '\0')) !=
        std::string::npos) {
      return static_cast<pid_t>(std::stol(name));
    }
  }
  return -1;
}

// A writer whose process dies in the middle of Program leaves no row of its own: the gang keeps
// one for that chip, "crashed" with the exit status, and the other writers go on.
TEST_F(GangKillTest, AWriterThatDiesMidChipLeavesACrashedRow) {
  int out = -1;
  const pid_t gang = Start(out);
  std::string pending;
  std::vector<nlohmann::json> events;
  ASSERT_TRUE(ReadUntil(out, pending, events, [](const nlohmann::json& e) {
    return e.value("writer", 0) == 3 && e.value("event", "") == "start" &&
           e.value("operation_key", "") == "program";
  }));
  const pid_t child = ChildOf(gang, State(3));
  ASSERT_GT(child, 0);
  ::kill(child, SIGKILL);
  ASSERT_TRUE(ReadUntil(out, pending, events, nullptr));
  ::close(out);
  ReapAll();

  EXPECT_EQ(Exits(events), (std::map<int, int>{{1, 0}, {2, 0}, {3, -1}, {4, 0}}));
  std::vector<nlohmann::json> rows;
  for (const auto& r : LogRows()) {
    if (r["writer_path"] == Label(3)) rows.push_back(r);
  }
  ASSERT_EQ(rows.size(), 2u);  // Erase, then the Program it died in
  EXPECT_EQ(rows[1]["operation"], "Program");
  EXPECT_EQ(rows[1]["result_code"], 1000 + 128 + SIGKILL);
  EXPECT_EQ(rows[1]["result_text"], "crashed (exit status 137)");
  EXPECT_EQ(rows[1]["image_name"], "image.bin");
  // Its number was taken and never settled: the row says which one the chip may hold.
  EXPECT_FALSE(rows[1]["serial_number"].is_null());
}

// While any writer of a gang still runs, even with the gang itself gone, another gang on the
// same writers is refused; once they have ended it runs.
TEST_F(GangKillTest, ASecondGangIsRefusedWhileTheFirstsWritersRun) {
  int out = -1;
  const pid_t gang = Start(out);
  std::string pending;
  std::vector<nlohmann::json> events;
  int writer = 0;
  ASSERT_TRUE(ReadUntil(out, pending, events, [&writer](const nlohmann::json& e) {
    if (e.value("event", "") != "start" || e.value("operation_key", "") != "program") return false;
    writer = e.value("writer", 0);
    return true;
  }));
  // Held stopped in the middle of Program, this writer is surely still running however slowly
  // the machine goes, and it keeps its writer's lock.
  const pid_t child = ChildOf(gang, State(writer));
  ASSERT_GT(child, 0);
  ASSERT_EQ(::kill(child, SIGSTOP), 0);
  ::kill(gang, SIGKILL);
  const auto second = RunProgram(TVX_CLI_PATH, {"gang", "check-id", "--writers", Writers()}, {},
                                 dir_, std::chrono::seconds(60));
  EXPECT_EQ(second.status, 2) << second.out << second.err;
  EXPECT_NE(second.err.find("in use by another gang"), std::string::npos) << second.err;
  ::kill(child, SIGCONT);
  ::close(out);
  ReapAll();
  const auto third = RunProgram(TVX_CLI_PATH, {"gang", "check-id", "--writers", Writers()}, {},
                                dir_, std::chrono::seconds(60));
  EXPECT_EQ(third.status, 0) << third.out << third.err;
}

// A writer still running at --timeout is stopped; its event says so, and the chip it was
// writing keeps a row.
TEST_F(GangTest, AWriterStoppedByTheTimeoutSaysSo) {
  // 128 reports of 250 ms each: Program needs over 30 s and cannot end within the 5 s allowed,
  // while 5 s leaves a slow, instrumented build ample time to reach it.
  const auto run =
      RunProgram(TVX_CLI_PATH,
                 {"--json", "gang", "program", (dir_ / "image.bin").string(), "--writers",
                  "sim:" + State(1), "--sim-latency", "250", "--timeout", "5"},
                 {}, dir_, std::chrono::seconds(60));
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  bool said = false;
  bool programming = false;
  for (const auto& e : JsonLines(run.out)) {
    if (e.value("event", "") == "start" && e.value("operation_key", "") == "program")
      programming = true;
    if (e.value("event", "") == "writer-done") {
      EXPECT_EQ(e.value("stopped", ""), "timeout") << e.dump();
      EXPECT_NE(e.value("text", "").find("--timeout"), std::string::npos) << e.dump();
      said = true;
    }
  }
  EXPECT_TRUE(said) << run.out;
  ASSERT_TRUE(programming) << "the writer never reached Program within 5 s\n" << run.out;
  const auto rows = LogRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["operation"], "Program");
  EXPECT_EQ(rows[0]["result_code"], 1000 + 128 + SIGKILL);
}

TEST_F(GangTest, WritersAreFoundBySerialAndPath) {
  const Env env{{"TOLVAREX_WRITER", "sim"},
                {"TOLVAREX_SIM_STATE", State(1)},
                {"TOLVAREX_SIM_SERIAL", "TVX-0042"},
                {"TOLVAREX_SIM_PATH", "sim:bench-3"}};
  const auto listed = RunProgram(TVX_CLI_PATH, {"--json", "list"}, env, dir_);
  ASSERT_EQ(listed.status, 0) << listed.err;
  const auto events = JsonLines(listed.out);
  const auto result = std::find_if(events.begin(), events.end(),
                                   [](const auto& e) { return e.value("event", "") == "result"; });
  ASSERT_NE(result, events.end());
  ASSERT_EQ((*result)["data"]["writers"].size(), 1u) << listed.out;
  EXPECT_EQ((*result)["data"]["writers"][0]["writer_path"], "sim:bench-3");
  EXPECT_EQ((*result)["data"]["writers"][0]["writer_serial"], "TVX-0042");
  EXPECT_NE((*result)["data"]["writers"][0]["writer_state"].get<std::string>().find("answers"),
            std::string::npos);

  const struct {
    std::vector<std::string> select;
    int exit;
  } cases[] = {
      {{}, 0},
      {{"--writer-serial", "TVX-0042"}, 0},
      {{"--writer-path", "sim:bench-3"}, 0},
      {{"--writer-serial", "TVX-0042", "--writer-path", "sim:bench-3"}, 0},
      {{"--writer-serial", "TVX-0043"}, 3},
      {{"--writer-path", "sim:writer"}, 3},
      {{"--writer-serial", "TVX-0042", "--writer-path", "sim:bench-4"}, 3},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.select;
    args.push_back("check-id");
    const auto run = RunProgram(TVX_CLI_PATH, args, env, dir_);
    EXPECT_EQ(run.status, c.exit) << ::testing::PrintToString(c.select) << run.out << run.err;
  }
}

TEST_F(GangTest, FourWritersGetFourConsecutiveNumbersLittleEndianAfterTheText) {
  const auto run = Gang();
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto events = JsonLines(run.out);
  EXPECT_EQ(Exits(events), (std::map<int, int>{{1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  std::set<uint32_t> numbers;
  for (int w = 1; w <= 4; ++w) {
    const auto serial = ChipSerial(w);
    EXPECT_EQ(std::string(serial.begin(), serial.begin() + 6), "LINE-A");
    EXPECT_TRUE(
        std::all_of(serial.begin() + 6, serial.begin() + 12, [](uint8_t b) { return b == 0xFF; }));
    numbers.insert(NumberOf(serial));
    // Only the 16 bytes differ from the image.
    link::FakeClock clock;
    sim::VirtualWriter chip(clock, link::kWriterVendorId);
    ASSERT_TRUE(chip.LoadState(State(w)));
    EXPECT_TRUE(std::equal(image_.begin(), image_.begin() + kSerialAt, chip.chip().flash.begin()));
    EXPECT_TRUE(std::equal(image_.begin() + kSerialAt + 16, image_.end(),
                           chip.chip().flash.begin() + kSerialAt + 16));
  }
  EXPECT_EQ(numbers, (std::set<uint32_t>{0xA000, 0xA001, 0xA002, 0xA003}));
  const auto summary = events.back();
  EXPECT_EQ(summary["event"], "gang");
  EXPECT_EQ(summary["passed"], 4);
}

TEST_F(GangTest, AWriterUnpluggedMidProgramFailsAloneAndSpendsItsNumber) {
  const auto run = Gang({"--sim-faults", "2=unplug-after-transfers=30"});
  EXPECT_EQ(run.status, 3) << run.out << run.err;
  const auto events = JsonLines(run.out);
  EXPECT_EQ(Exits(events), (std::map<int, int>{{1, 0}, {2, 3}, {3, 0}, {4, 0}}));
  std::map<int, uint32_t> numbers;
  const auto states = SerialStates(events, &numbers);
  EXPECT_EQ(states.at(2), (std::vector<std::string>{"taken", "spent"}));
  std::string failedOp;
  for (const auto& e : events) {
    if (e.value("writer", 0) == 2 && e.value("event", "") == "result" &&
        e.value("result_code", 0) != 101) {
      failedOp = e.value("operation_key", "");
    }
  }
  EXPECT_EQ(failedOp, "program") << "the unplug must come while the image goes out";
  for (int w : {1, 3, 4}) EXPECT_EQ(states.at(w).back(), "written");
  const std::string counter = ReadWhole(dir_ / "serial.counter");
  EXPECT_NE(counter.find("spent=" + std::to_string(numbers.at(2)) + "\n"), std::string::npos)
      << counter;

  // The next run never hands the spent number out again.
  const auto again = Gang();
  ASSERT_EQ(again.status, 0) << again.out;
  std::map<int, uint32_t> next;
  SerialStates(JsonLines(again.out), &next);
  for (const auto& [w, n] : next) EXPECT_GE(n, 0xA004u) << w;
}

TEST_F(GangTest, AWriterMissingBeforeProgramGivesItsNumberBack) {
  const auto run = Gang({"--sim-faults", "2=no-writer"});
  EXPECT_EQ(run.status, 3) << run.out;
  std::map<int, uint32_t> numbers;
  const auto states = SerialStates(JsonLines(run.out), &numbers);
  EXPECT_EQ(states.at(2), (std::vector<std::string>{"taken", "returned"}));
  const uint32_t returned = numbers.at(2);

  // Another writer of the same run may already have taken it again; either way it is written
  // once, and the numbers written over both runs are one gap-free, repeat-free sequence.
  const auto again = Gang();
  ASSERT_EQ(again.status, 0) << again.out;
  std::multiset<uint32_t> written;
  for (const auto* out : {&run.out, &again.out}) {
    for (const auto& e : JsonLines(*out)) {
      if (e.value("event", "") == "serial" && e["serial_outcome"] == "written") {
        written.insert(e["serial_number"].get<uint32_t>());
      }
    }
  }
  EXPECT_EQ(written.count(returned), 1u) << "the returned number is used again, once";
  EXPECT_EQ(written,
            (std::multiset<uint32_t>{0xA000, 0xA001, 0xA002, 0xA003, 0xA004, 0xA005, 0xA006}));
}

TEST_F(GangTest, RunsInARowUseEveryNumberExactlyOnce) {
  constexpr int kRuns = 25;
  std::multiset<uint32_t> written;
  for (int r = 0; r < kRuns; ++r) {
    const auto run = Gang();
    ASSERT_EQ(run.status, 0) << "run " << r << run.out;
    for (const auto& e : JsonLines(run.out)) {
      if (e.value("event", "") == "serial" && e["serial_outcome"] == "written")
        written.insert(e["serial_number"].get<uint32_t>());
    }
    std::set<uint32_t> onChips;
    for (int w = 1; w <= 4; ++w) onChips.insert(NumberOf(ChipSerial(w)));
    EXPECT_EQ(onChips.size(), 4u) << "run " << r;
  }
  ASSERT_EQ(written.size(), 4u * kRuns);
  uint32_t expected = 0xA000;
  for (uint32_t n : written) EXPECT_EQ(n, expected++);
}

// A sim state file in a folder named in a legacy code page: the writer's label is no UTF-8.
TEST_F(GangTest, JsonReportsEveryWriterWhenALabelIsNotUtf8) {
  const std::string odd = (dir_ / "w\xE9").string();
  const auto run = RunProgram(
      TVX_CLI_PATH, {"--json", "gang", "check-id", "--writers", "sim:" + odd + ",sim:" + State(2)},
      {}, dir_, std::chrono::seconds(60));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const auto events = JsonLines(run.out);
  EXPECT_EQ(Exits(events), (std::map<int, int>{{1, 0}, {2, 0}})) << run.out;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().value("event", ""), "gang");
}

// A child's stderr goes nowhere, so what stopped it has to reach the gang's own output.
TEST_F(GangTest, WhyAWriterStoppedBeforeItsFirstOperationIsShown) {
  const auto run = RunProgram(
      TVX_CLI_PATH,
      {"--json", "gang", "program", (dir_ / "absent.hex").string(), "--writers", "sim:" + State(1)},
      {}, dir_, std::chrono::seconds(60));
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  bool named = false;
  for (const auto& e : JsonLines(run.out)) {
    named =
        named || (e.value("writer", 0) == 1 && e.dump().find("absent.hex") != std::string::npos);
  }
  EXPECT_TRUE(named) << "no event of writer 1 names the missing image:\n" << run.out;
}

// One writer named twice, however spelled, would get two children driving it at once.
TEST_F(GangTest, AWriterNamedTwiceIsRefusedBeforeAnyRun) {
  fs::create_directories(dir_ / "sub");
  const std::string spellings[] = {State(1), dir_.string() + "/./w1",
                                   (dir_ / "sub" / ".." / "w1").string(), dir_.string() + "//w1"};
  for (const std::string& again : spellings) {
    const auto run = RunProgram(
        TVX_CLI_PATH,
        {"gang", "check-id", "--writers", "sim:" + State(1) + ",sim:" + State(2) + ",sim:" + again},
        {}, dir_, std::chrono::seconds(60));
    EXPECT_EQ(run.status, 2) << again << run.out << run.err;
    EXPECT_NE(run.err.find("named twice"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(State(1))) << "no writer was started";
  }
}

// A first number the counter would ignore is refused before any writer starts; the counter
// keeps its number.
TEST_F(GangTest, AFirstNumberTheCounterWouldIgnoreIsRefused) {
  std::ofstream(dir_ / "serial.counter") << "next=5\nreturned=\nspent=\n";
  const auto run = RunProgram(
      TVX_CLI_PATH,
      {"gang", "program", (dir_ / "image.bin").string(), "--writers", Writers(), "--serial-counter",
       (dir_ / "serial.counter").string(), "--serial-number", "A000"},
      {}, dir_, std::chrono::seconds(60));
  EXPECT_EQ(run.status, 2) << run.out << run.err;
  EXPECT_NE(run.err.find("would be ignored"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(State(1))) << "no writer was started";
  EXPECT_EQ(ReadWhole(dir_ / "serial.counter"), "next=5\nreturned=\nspent=\n");
}

}  // namespace
}  // namespace tolvarex::test
