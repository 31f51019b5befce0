// What the built tolvarex prints for scripts, held to docs/tolvarex-events.schema.json by
// check_events.py (python3-jsonschema): every event type and every form of a result's data from
// real runs on virtual writers, the production record as JSON rows and as CSV, and log --help.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "cli_test_support.h"

namespace tolvarex::test {
namespace {

namespace fs = std::filesystem;

// Now as the events give it, computed here without the program's own code.
std::string UtcNowText() {
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const time_t seconds = static_cast<time_t>(ms / 1000);
  tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96];  // room for any int in each field
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

class EventSchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshScratchFolder("tvx_schema");
    std::vector<uint8_t> image(2048);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 3);
    WriteBytes(dir_ / "image.bin", image);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string At(const char* name) const { return (dir_ / name).string(); }

  // One run of tolvarex on the writer kept in state; what a --json run prints is added to the
  // events file. The children's clock is eight hours off UTC, so a local time would be out of
  // bounds.
  CliOutcome Run(const char* state, std::vector<std::string> args, int exitStatus, Env env = {}) {
    const bool json = args.front() == "--json";
    args.insert(args.begin(), {"--writer", "sim", "--sim-state", At(state)});
    env.push_back({"TZ", "CST-8"});
    const CliOutcome run = RunProgram(TVX_CLI_PATH, args, env, dir_, std::chrono::seconds(60));
    EXPECT_EQ(run.status, exitStatus) << ::testing::PrintToString(args) << run.out << run.err;
    if (json) std::ofstream(dir_ / "events.jsonl", std::ios::app) << run.out;
    return run;
  }

  CliOutcome Check(const std::vector<std::string>& args) {
    std::vector<std::string> all{TVX_CHECK_EVENTS, TVX_EVENT_SCHEMA};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(TVX_PYTHON, all, {}, dir_, std::chrono::seconds(60));
  }

  fs::path dir_;
};

TEST_F(EventSchemaTest, EveryEventOfRealRunsIsOfTheSchemaAndTheCsvNamesWhatTheRowsName) {
  const std::string from = UtcNowText();
  const std::string image = At("image.bin");
  // Chip operations with a serial number from a counter, passing and failing.
  Run("w.state",
      {"--json", "program", image, "--serial-counter", At("c.counter"), "--serial-address", "1000",
       "--serial-number", "A000"},
      0);
  Run("w.state", {"--json", "verify", image}, 0);
  Run("w.state", {"--json", "blank-check"}, 1);
  Run("w.state",
      {"--json", "auto", image, "--steps", "erase,blank-check,program,verify,write-options",
       "--iwdg-cnt", "1234"},
      0);
  // Settings the window would correct, and what the writer then holds.
  Run("w.state",
      {"--json", "offline", "download", image, "--max-counter", "70000", "--serial-string", "SN-1",
       "--serial-number", "1A2B", "--serial-address", "1F9", "--auto-increment",
       "--serial-overwrite"},
      0);
  Run("w.state", {"--json", "offline", "info"}, 0);
  Run("w.state", {"--json", "write-options", "--iwdg-on", "on"}, 0);
  Run("w.state", {"--json", "read-options"}, 0);
  Run("w.state", {"--json", "dump", At("dump.hex")}, 0);
  Run("w.state", {"--json", "project", "save", At("p.avj"), "--image", image}, 0);
  Run("w.state", {"--json", "project", "show", At("p.avj")}, 0);
  Run("w.state", {"--json", "info"}, 0);
  Run("w.state", {"--json", "list"}, 0);
  // A firmware update that is asked for, taken and broken by the boot loader.
  Run("old.state", {"--json", "--yes-update", "check-id"}, 4,
      {{"TOLVAREX_SIM_FIRMWARE", "80030000"}, {"TOLVAREX_SIM_FAULTS", "boot-loader-sum-mismatch"}});
  // Usage errors: a summary without a code.
  Run("w.state", {"--json", "program", At("none.hex")}, 2);
  Run("w.state", {"--json", "flash-it"}, 2);
  // Two writers at once, then one stopped by the time-out.
  Run("w.state",
      {"--json", "gang", "program", image, "--writers",
       "sim:" + At("g1.state") + ",sim:" + At("g2.state"), "--serial-counter", At("g.counter"),
       "--serial-address", "1000"},
      0);
  Run("w.state",
      {"--json", "gang", "program", image, "--writers", "sim:" + At("g3.state"), "--sim-latency",
       "50", "--timeout", "1"},
      1);
  Run("w.state", {"--json", "log"}, 0);

  Run("w.state", {"log", "--csv", At("log.csv")}, 0);
  std::ofstream(dir_ / "help.txt") << Run("w.state", {"log", "--help"}, 0).out;

  const CliOutcome check = Check(
      {"--events", At("events.jsonl"), "--all",
       // The line commands' events need a line server: their own tests check them.
       "--all-but", "line-schema", "--all-but", "released", "--all-but", "release", "--all-but",
       "line-sync", "--all-but", "series", "--all-but", "lease-returned", "--between", from,
       UtcNowText(), "--csv", At("log.csv"), "--help-text", At("help.txt")});
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_TRUE(check.out.empty()) << check.out;
}

// The schema holds what it says: a field named otherwise, a sum, an address or an option word as
// a JSON number or without its 0x, a serial number as a text, a time without its zone each make
// the check fail and name the field.
TEST_F(EventSchemaTest, AMisspelledFieldOrAMisprintedNumberIsFound) {
  Run("w.state", {"--json", "program", At("image.bin"), "--serial-counter", At("c.counter")}, 0);
  Run("w.state", {"--json", "dump", At("d.bin")}, 0);
  Run("w.state", {"--json", "offline", "download", At("image.bin")}, 0);
  Run("w.state", {"--json", "offline", "info"}, 0);
  Run("w.state", {"--json", "log"}, 0);
  const std::string out = ReadWhole(dir_ / "events.jsonl");
  // The first line that holds text.
  const auto line = [&out](const std::string& text) {
    const size_t found = out.find(text);
    if (found == std::string::npos) return std::string();
    const size_t at = out.rfind('\n', found) + 1;
    return out.substr(at, out.find('\n', at) - at);
  };
  const std::string result = line("\"event\":\"result\"");
  const std::string serial = line("\"event\":\"serial\"");
  const std::string dump = line("\"operation_key\":\"dump\",\"result_code\"");
  const std::string offline = line("\"serial_address\"");
  const std::string row = line("\"operation\":\"Program\",\"image_name\"");
  for (const std::string* l : {&result, &serial, &dump, &offline, &row}) {
    ASSERT_FALSE(l->empty()) << out;
  }

  const struct {
    const char* name;
    const std::string& line;
    const char* pattern;  // its first match is replaced
    const char* by;
    const char* says;
  } cases[] = {
      {"misspelled", result, "\"result_code\"", "\"result_cod\"", "result_cod"},
      {"old name", result, "\"milliseconds\"", "\"ms\"", "'ms' was unexpected"},
      {"sum as a number", row, "\"image_checksum\":\"0x[0-9A-F]{4}\"", "\"image_checksum\":4660",
       "image_checksum"},
      {"sum without 0x", dump, "\"image_checksum\":\"0x([0-9A-F]{4})\"",
       "\"image_checksum\":\"$1\"", "image_checksum"},
      {"option word as a number", dump, "\"iwdg_cnt\":\"0x[0-9A-F]{5}\"", "\"iwdg_cnt\":1048575",
       "iwdg_cnt"},
      {"address as a number", offline, "\"serial_address\":\"0x[0-9A-F]{8}\"",
       "\"serial_address\":65520", "serial_address"},
      {"serial number as text", serial, "\"serial_number\":[0-9]+",
       "\"serial_number\":\"0x00000000\"", "serial_number"},
      {"serial number of a row as text", row, "\"serial_number\":[0-9]+",
       "\"serial_number\":\"00000000\"", "serial_number"},
      {"time without its zone", result, "\"time\":\"([^\"]*)Z\"", "\"time\":\"$1\"", "time"},
      {"row missing a field", row, "\"pending\":false", "\"pendin\":false", "pending"},
  };
  for (const auto& c : cases) {
    const std::string changed = std::regex_replace(c.line, std::regex(c.pattern), c.by,
                                                   std::regex_constants::format_first_only);
    ASSERT_NE(changed, c.line) << c.name << ": " << c.pattern << " is not in " << c.line;
    const fs::path file = dir_ / (std::string(c.name) + ".jsonl");
    std::ofstream(file) << changed << "\n";
    const CliOutcome check = Check({"--events", file.string()});
    EXPECT_EQ(check.status, 1) << c.name << ": " << changed << "\n" << check.out << check.err;
    EXPECT_NE(check.out.find(c.says), std::string::npos) << c.name << ": " << check.out;
  }
  // Unchanged, the same lines pass.
  std::ofstream(dir_ / "plain.jsonl") << result << "\n"
                                      << serial << "\n"
                                      << dump << "\n"
                                      << offline << "\n"
                                      << row << "\n";
  const CliOutcome plain = Check({"--events", At("plain.jsonl")});
  EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
}

}  // namespace
}  // namespace tolvarex::test
