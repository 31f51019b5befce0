// Several virtual writers at once, each a child process with its own state file: selection by
// serial and path, gang runs, and serial numbers drawn from one counter across runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "sim/virtual_writer.h"

namespace tolvarex::test {
namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

constexpr uint32_t kSerialAt = 0x2000;  // the 16 serial bytes, inside the image

std::vector<nlohmann::json> JsonLines(const std::string& out) {
  std::vector<nlohmann::json> events;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    auto e = nlohmann::json::parse(line, nullptr, false);
    EXPECT_FALSE(e.is_discarded()) << "not JSON: " << line;
    if (!e.is_discarded()) events.push_back(std::move(e));
  }
  return events;
}

class GangTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("tvx-gang-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    image_.resize(0x4000);
    for (size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    std::ofstream(dir_ / "image.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image_.data()),
               static_cast<std::streamsize>(image_.size()));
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
        "--json",           "gang",    "program",          (dir_ / "image.bin").string(),
        "--writers",        Writers(), "--serial-counter", (dir_ / "serial.counter").string(),
        "--serial-string",  "LINE-A",  "--serial-number",  "A000",
        "--serial-address", "2000"};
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
      states[e["writer"].get<int>()].push_back(e["state"]);
      if (numbers != nullptr) (*numbers)[e["writer"].get<int>()] = e["number"].get<uint32_t>();
    }
    return states;
  }
  static std::map<int, int> Exits(const std::vector<nlohmann::json>& events) {
    std::map<int, int> exits;
    for (const auto& e : events) {
      if (e.value("event", "") == "writer-done") exits[e["writer"].get<int>()] = e["exit"];
    }
    return exits;
  }

  fs::path dir_;
  std::vector<uint8_t> image_;
};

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
  EXPECT_EQ((*result)["data"]["writers"][0]["path"], "sim:bench-3");
  EXPECT_EQ((*result)["data"]["writers"][0]["serial"], "TVX-0042");
  EXPECT_NE((*result)["data"]["writers"][0]["writer"].get<std::string>().find("answers"),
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
    if (e.value("writer", 0) == 2 && e.value("event", "") == "result" && e.value("code", 0) != 101)
      failedOp = e.value("op", "");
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
      if (e.value("event", "") == "serial" && e["state"] == "written") {
        written.insert(e["number"].get<uint32_t>());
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
      if (e.value("event", "") == "serial" && e["state"] == "written")
        written.insert(e["number"].get<uint32_t>());
    }
    std::set<uint32_t> onChips;
    for (int w = 1; w <= 4; ++w) onChips.insert(NumberOf(ChipSerial(w)));
    EXPECT_EQ(onChips.size(), 4u) << "run " << r;
  }
  ASSERT_EQ(written.size(), 4u * kRuns);
  uint32_t expected = 0xA000;
  for (uint32_t n : written) EXPECT_EQ(n, expected++);
}

}  // namespace
}  // namespace tolvarex::test
