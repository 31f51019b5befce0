// tolvarex and its production record: which commands leave rows and what they hold, where the
// record is kept, tolvarex log's filters and exports, the serial text in the code page, and the
// writer firmware in tolvarex info.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "cli_test_support.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "sim/virtual_writer.h"

namespace tolvarex::test {
namespace {

namespace fs = std::filesystem;

std::vector<nlohmann::json> Rows(const std::string& out) {
  std::vector<nlohmann::json> rows;
  for (auto& e : JsonLines(out)) {
    if (e["event"] == "row") rows.push_back(std::move(e["row"]));
  }
  return rows;
}

// Splits RFC 4180 CSV text into records of fields.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      records.back().push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      records.back().push_back(field);
      field.clear();
      records.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  EXPECT_TRUE(records.back().empty() && field.empty()) << "CSV must end with CRLF";
  records.pop_back();
  return records;
}

class RecordCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshScratchFolder("tvx_record_cli");
    std::vector<uint8_t> image(2048);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 3 + 1);
    for (const uint8_t b : image) sum_ = static_cast<uint16_t>(sum_ + b);
    WriteBytes(dir_ / kImage, image);
  }
  void TearDown() override { fs::remove_all(dir_); }

  CliOutcome Cli(std::vector<std::string> args, const Env& env = {}) {
    std::vector<std::string> all{"--writer", "sim", "--sim-state", (dir_ / "w.state").string()};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(TVX_CLI_PATH, all, env, dir_);
  }
  std::string Image() const { return (dir_ / kImage).string(); }
  // The file the record is kept in when nothing names another.
  fs::path DefaultRecord() const { return dir_ / "tolvarex" / "production.db"; }
  std::vector<nlohmann::json> Log(std::vector<std::string> args = {}, const Env& env = {}) {
    args.insert(args.begin(), {"--json", "log"});
    const CliOutcome run = Cli(args, env);
    EXPECT_EQ(run.status, 0) << run.err;
    return Rows(run.out);
  }

  // A file name a spreadsheet and a CSV reader would both trip over.
  static constexpr const char* kImage = "fw, \"v2\".bin";
  fs::path dir_;
  uint16_t sum_ = 0;
};

TEST_F(RecordCliTest, ChipOperationsLeaveOneRowEachAndNothingElseDoes) {
  ASSERT_EQ(Cli({"--station", "line-4", "program", Image()}).status, 0);
  ASSERT_EQ(Cli({"verify", Image()}, {{"TOLVAREX_STATION", "line-5"}}).status, 0);
  ASSERT_EQ(Cli({"check-id"}, {{"TOLVAREX_SIM_FAULTS", "connect-statuses=5"}}).status, 5);
  ASSERT_EQ(Cli({"blank-check"}).status, 1);
  ASSERT_EQ(Cli({"auto", Image(), "--steps", "erase,blank-check"}).status, 0);
  ASSERT_EQ(Cli({"read-options"}).status, 0);
  ASSERT_EQ(Cli({"dump", (dir_ / "dump.bin").string()}).status, 0);
  // Neither a look at the writer nor the project files are chip operations.
  ASSERT_EQ(Cli({"info"}).status, 0);
  ASSERT_EQ(Cli({"list"}).status, 0);
  ASSERT_EQ(Cli({"project", "save", (dir_ / "p.avj").string(), "--image", Image()}).status, 0);

  const auto rows = Log();
  std::vector<std::string> seen;
  for (const auto& r : rows)
    seen.push_back(r["operation"].get<std::string>() + " " +
                   std::to_string(r["result_code"].get<int>()));
  EXPECT_EQ(seen, (std::vector<std::string>{"Program 101", "Verify 101", "Check ID 109",
                                            "Blank Check 102", "Erase 101", "Blank Check 101",
                                            "Read Options 101", "Dump Target 101"}));
  ASSERT_EQ(rows.size(), 8u);
  char sum[16];
  std::snprintf(sum, sizeof sum, "0x%04X", sum_);
  for (int i : {0, 1}) {
    EXPECT_EQ(rows[i]["image_name"], kImage);
    EXPECT_EQ(rows[i]["image_checksum"], sum);
    EXPECT_TRUE(rows[i]["serial_number"].is_null());
  }
  EXPECT_TRUE(rows[2]["image_checksum"].is_null());
  EXPECT_EQ(rows[7]["image_name"], "dump.bin");
  EXPECT_FALSE(rows[7]["image_checksum"].is_null());
  EXPECT_EQ(rows[0]["station"], "line-4");
  EXPECT_EQ(rows[1]["station"], "line-5");
  EXPECT_EQ(rows[0]["writer_path"], "sim:writer");
  EXPECT_EQ(rows[0]["part"], "TQ47R210B4E2");
  EXPECT_EQ(rows[3]["result_text"], "Fail");
  for (const auto& r : rows) {
    EXPECT_GE(r["milliseconds"].get<int>(), 0);
    EXPECT_EQ(r["time"].get<std::string>().size(), 24u);
  }
}

// What a line engineer needs to know of a chip from its row: which contents (the same name for
// every chip of one file, whatever serial went in), which serial, which program, who ran it.
TEST_F(RecordCliTest, RowsNameTheContentsTheSerialTheProgramAndWhoRanIt) {
  const std::string counter = (dir_ / "serials").string();
  const std::vector<std::string> serialRun{"program", Image(),           "--serial-counter",
                                           counter,   "--serial-string", "SN-"};
  std::vector<std::string> first{"--operator", "Lin Wei"};
  first.insert(first.end(), serialRun.begin(), serialRun.end());
  first.insert(first.end(), {"--serial-number", "A000"});
  ASSERT_EQ(Cli(first).status, 0);
  ASSERT_EQ(Cli(serialRun, {{"TOLVAREX_OPERATOR", "Ana"}}).status, 0);
  ASSERT_EQ(Cli({"verify", Image()}).status, 0);
  ASSERT_EQ(Cli({"blank-check"}).status, 1);

  // The file's own SHA-256, as any tool computes it.
  std::string fileSha;
  {
    const std::string command = "sha256sum '" + Image() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char digest[65] = "";
    ASSERT_EQ(std::fscanf(pipe, "%64s", digest), 1);
    ::pclose(pipe);
    fileSha = digest;
  }
  ASSERT_EQ(fileSha.size(), 64u);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(DefaultRecord().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT operation, ifnull(image_checksum, -1),"
                               " ifnull(image_sha256, '-'), ifnull(serial_text, '-'),"
                               " ifnull(operator_name, '-'), tool_version, library_version,"
                               " result_text FROM operations ORDER BY id",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  struct Seen {
    std::string operation;
    int checksum;
    std::string sha, serialText, operatorName, tool, library, result;
  };
  std::vector<Seen> rows;
  const auto text = [&](int column) {
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
  };
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    rows.push_back({text(0), sqlite3_column_int(stmt, 1), text(2), text(3), text(4), text(5),
                    text(6), text(7)});
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  // Erase, Program, Verify twice; the plain Verify; the Blank Check.
  ASSERT_EQ(rows.size(), 8u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const Seen& r = rows[i];
    const bool image = r.operation == "Program" || r.operation == "Verify";
    EXPECT_EQ(r.sha, image ? fileSha : "-") << i << " " << r.operation;
    EXPECT_EQ(r.serialText, image && i < 6 ? "SN-" : "-") << i << " " << r.operation;
    EXPECT_EQ(r.operatorName, i < 3 ? "Lin Wei" : i < 6 ? "Ana" : "-") << i;
    EXPECT_EQ(r.tool.rfind("tolvarex ", 0), 0u) << r.tool;
    EXPECT_GT(r.tool.size(), 9u);
    EXPECT_EQ(std::count(r.library.begin(), r.library.end(), '.'), 3) << r.library;
    EXPECT_EQ(r.result, r.operation == "Blank Check" ? "Fail" : "Pass") << i;
  }
  // The byte sums differ with the serial numbers; the contents' name does not.
  EXPECT_NE(rows[1].checksum, rows[4].checksum);
  EXPECT_EQ(rows[1].sha, rows[4].sha);
}

TEST_F(RecordCliTest, TheRecordIsWhereTheOptionsSayAndOffWhenTheySaySo) {
  const fs::path named = dir_ / "line.db";
  const struct {
    const char* name;
    std::vector<std::string> options;
    Env env;
    fs::path kept;  // empty: no record anywhere
  } cases[] = {
      {"default", {}, {}, DefaultRecord()},
      {"option", {"--record", named.string()}, {}, named},
      {"variable", {}, {{"TOLVAREX_RECORD", named.string()}}, named},
      {"option over variable", {"--record", named.string()}, {{"TOLVAREX_RECORD", "off"}}, named},
      {"--no-record", {"--no-record"}, {{"TOLVAREX_RECORD", named.string()}}, {}},
      {"variable off", {}, {{"TOLVAREX_RECORD", "off"}}, {}},
      {"variable 1", {}, {{"TOLVAREX_RECORD", "1"}}, DefaultRecord()},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_ / "tolvarex");
    fs::remove(named);
    std::vector<std::string> args = c.options;
    args.push_back("check-id");
    ASSERT_EQ(Cli(args, c.env).status, 0) << c.name;
    EXPECT_EQ(fs::exists(named), c.kept == named) << c.name;
    EXPECT_EQ(fs::exists(DefaultRecord()), c.kept == DefaultRecord()) << c.name;
    if (!c.kept.empty()) {
      EXPECT_EQ(Log({"--record", c.kept.string()}).size(), 1u) << c.name;
    }
  }
  // A record that cannot be made stops the run before the writer is touched.
  const CliOutcome refused = Cli({"--record", (dir_ / "no" / "r.db").string(), "erase"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("production record"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--no-record"), std::string::npos) << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  EXPECT_EQ(refused.out.find("Erase"), std::string::npos) << refused.out;
  // --no-record and --record contradict each other.
  EXPECT_EQ(Cli({"--no-record", "--record", named.string(), "erase"}).status, 2);
}

// A row the record refuses once the run is under way (a full disk, say): the chip's outcome
// stands, and a run that passed says that its trace is missing.
TEST_F(RecordCliTest, APassWhoseRowWasLostEndsWithItsOwnStatus) {
  const std::string path = (dir_ / "refusing.db").string();
  ASSERT_EQ(Cli({"--record", path, "check-id"}).status, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER refuse BEFORE INSERT ON operations "
                         "BEGIN SELECT RAISE(ABORT, 'disk full'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  const CliOutcome passed = Cli({"--json", "--record", path, "program", Image()});
  EXPECT_EQ(passed.status, 8) << passed.err;
  EXPECT_NE(passed.err.find("production record: "), std::string::npos) << passed.err;
  EXPECT_NE(passed.err.find("disk full"), std::string::npos) << passed.err;
  const auto events = JsonLines(passed.out);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back()["event"], "summary");
  EXPECT_EQ(events.back()["result_code"], 101);
  EXPECT_EQ(events.back()["exit_status"], 8);
  EXPECT_NE(events.back()["result_text"], "Pass");
  // A chip that failed keeps its family's status.
  EXPECT_EQ(
      Cli({"--record", path, "check-id"}, {{"TOLVAREX_SIM_FAULTS", "connect-statuses=5"}}).status,
      5);
  EXPECT_EQ(Log({"--record", path}).size(), 1u);
}

TEST_F(RecordCliTest, LogFiltersAndExportsCsv) {
  const std::string counter = (dir_ / "serial.counter").string();
  for (int i = 0; i < 3; ++i) {
    // The first run starts the counter; the later ones go on from it.
    std::vector<std::string> args{"program",          Image(), "--serial-counter", counter,
                                  "--serial-address", "1000"};
    if (i == 0) args.insert(args.end(), {"--serial-number", "A000"});
    ASSERT_EQ(Cli(args).status, 0);
  }
  ASSERT_EQ(Cli({"check-id"}, {{"TOLVAREX_SIM_FAULTS", "no-writer"}}).status, 3);

  // Each chip: Erase without a number, Program and Verify with it.
  const auto chip = Log({"--serial", "A001"});
  ASSERT_EQ(chip.size(), 2u);
  EXPECT_EQ(chip[0]["operation"], "Program");
  EXPECT_EQ(chip[1]["operation"], "Verify");
  EXPECT_EQ(chip[1]["serial_number"], 0xA001);

  const struct {
    std::vector<std::string> filter;
    size_t rows;
  } cases[] = {
      {{}, 10},
      {{"--result", "pass"}, 9},
      {{"--result", "fail"}, 1},
      {{"--result", "105"}, 1},
      {{"--result", "112"}, 0},
      {{"--serial", "0xa002", "--result", "pass"}, 2},
      {{"--since", "2000-01-01", "--until", "2999-12-31T23:59"}, 10},
      {{"--since", "2999-01-01"}, 0},
      {{"--until", "2000-01-01"}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Log(c.filter).size(), c.rows) << ::testing::PrintToString(c.filter);
  }

  // The same rows as CSV, into a file or onto stdout; a file name with a comma and quotes
  // comes back whole.
  const CliOutcome toFile = Cli({"log", "--csv", (dir_ / "out.csv").string()});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_TRUE(toFile.out.empty()) << toFile.out;
  const std::string csv = ReadWhole(dir_ / "out.csv");
  EXPECT_EQ(Cli({"log"}).out, csv);
  const auto records = ParseCsv(csv);
  ASSERT_EQ(records.size(), 11u);
  // The CSV names the fields as the JSON rows do, and shows numbers the same way.
  const std::vector<std::string>& header = records[0];
  const auto rows = Log();
  ASSERT_EQ(rows.size(), 10u);
  std::vector<std::string> names;
  for (const auto& [name, value] : rows[0].items()) names.push_back(name);
  std::vector<std::string> sorted = header;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, names);
  for (const auto& r : records) ASSERT_EQ(r.size(), header.size());
  const auto field = [&](size_t record, const std::string& name) {
    const auto at = std::find(header.begin(), header.end(), name);
    return at == header.end() ? std::string("(no such column)")
                              : records[record][at - header.begin()];
  };
  EXPECT_EQ(field(2, "operation"), "Program");
  EXPECT_EQ(field(2, "image_name"), kImage);
  EXPECT_EQ(field(2, "serial_number"), "40960");
  EXPECT_EQ(field(2, "image_checksum"), rows[1]["image_checksum"]);
  EXPECT_EQ(field(1, "serial_number"), "");
  EXPECT_EQ(field(10, "result_code"), "105");
  EXPECT_EQ(field(10, "result_text"), "Connect error");
  EXPECT_EQ(field(10, "pending"), "0");
}

// A full disk under an export: the file that was there stays whole and no part of the new one
// is left. The disk is a 64 KiB tmpfs filled up, mounted in a mount namespace of the child's
// own, so the test needs neither root nor the machine's free space.
TEST_F(RecordCliTest, LogCsvOntoAFullDiskKeepsTheOldFile) {
  // Enough rows that their CSV is larger than the page the old file frees when truncated.
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(Cli({"auto", Image(), "--steps", "erase,blank-check,program,verify"}).status, 0);
  }
  const fs::path mount = dir_ / "full";
  fs::create_directories(mount);
  const std::string script =
      "unshare -rm sh -c '"
      "mount -t tmpfs -o size=64k tvx \"$1\" 2>/dev/null || { echo no-tmpfs; exit 0; }; "
      "printf old > \"$1/keep.csv\"; cat /dev/zero > \"$1/fill\" 2>/dev/null; "
      "\"$2\" --writer sim --sim-state \"$3\" log --csv \"$1/keep.csv\" 2>&1; "
      "echo \"status=$?\"; echo \"kept=$(cat \"$1/keep.csv\")\"; ls -A \"$1\"' sh \"$@\"";
  const CliOutcome run = RunProgram(
      "/bin/sh", {"-c", script, "sh", mount.string(), TVX_CLI_PATH, (dir_ / "w.state").string()},
      {}, dir_);
  if (run.out.find("no-tmpfs") != std::string::npos || run.out.empty()) {
    GTEST_SKIP() << "no tmpfs in a mount namespace here: " << run.out << run.err;
  }
  EXPECT_NE(run.out.find("Save file error"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("status=6\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("kept=old\n"), std::string::npos) << run.out;
  // The folder holds the old file and the filler, no temporary.
  EXPECT_NE(run.out.find("\nfill\nkeep.csv\n"), std::string::npos) << run.out;
}

TEST_F(RecordCliTest, LogRefusesWhatItCannotUse) {
  ASSERT_EQ(Cli({"check-id"}).status, 0);
  const struct {
    std::vector<std::string> args;
    int exit;
    const char* says;
  } cases[] = {
      {{"log", "--since", "2024-02-30"}, 2, "bad date for --since"},
      {{"log", "--until", "yesterday"}, 2, "bad date for --until"},
      {{"log", "--serial", "A0O1"}, 2, "bad number for --serial"},
      {{"log", "--result", "passed"}, 2, "bad number for --result"},
      {{"--record", (dir_ / "none.db").string(), "log"}, 2, "no production record"},
      {{"--no-record", "log"}, 2, "record is off"},
      {{"log", "--csv", (dir_ / "no" / "x.csv").string()}, 6, "Save file error"},
  };
  for (const auto& c : cases) {
    const CliOutcome run = Cli(c.args);
    EXPECT_EQ(run.status, c.exit) << ::testing::PrintToString(c.args) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // Reading made no record where there was none.
  EXPECT_FALSE(fs::exists(dir_ / "none.db"));
}

// A reader of the events that goes away early (a script that stops after the first line) must
// not kill the chip operation: it finishes and leaves its row.
TEST_F(RecordCliTest, AReaderThatGoesAwayDoesNotStopTheOperation) {
  const std::string path = (dir_ / "pipe.db").string();
  const std::string command = "TOLVAREX_SIM_LATENCY_MS=2 '" + std::string(TVX_CLI_PATH) +
                              "' --writer sim --sim-state '" + (dir_ / "w.state").string() +
                              "' --json --record '" + path + "' program '" + Image() +
                              "' | head -n 1 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto rows = Log({"--record", path});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["operation"], "Program");
  EXPECT_EQ(rows[0]["result_code"], 101);
}

// A CSV export onto a full disk is no export: the script that redirected it must learn so.
TEST_F(RecordCliTest, LogOntoAStdoutThatCannotBeWrittenIsNoSuccess) {
  const std::string path = (dir_ / "full.db").string();
  ASSERT_EQ(Cli({"--record", path, "check-id"}).status, 0);
  for (const char* format : {"", "--json "}) {
    const std::string command = std::string("'") + TVX_CLI_PATH + "' " + format + "--record '" +
                                path + "' log >/dev/full 2>/dev/null";
    const int wait = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(wait)) << command;
    EXPECT_NE(WEXITSTATUS(wait), 0) << command;
  }
}

// The serial text goes into the chip in the code page the window uses; a character the code
// page lacks stops the run before any writer traffic, where it would have become a '?'.
TEST_F(RecordCliTest, SerialTextIsStoredInTheCodePageAndRefusedWhenItCannotBe) {
  const std::string counter = (dir_ / "serial.counter").string();
  const CliOutcome run = Cli({"program", Image(), "--serial-counter", counter, "--serial-string",
                              "卡é€-01", "--serial-address", "1000"});
  ASSERT_EQ(run.status, 0) << run.err;
  link::FakeClock clock;
  sim::VirtualWriter writer(clock, link::kWriterVendorId);
  ASSERT_TRUE(writer.LoadState((dir_ / "w.state").string()));
  const std::vector<uint8_t> text(writer.chip().flash.begin() + 0x1000,
                                  writer.chip().flash.begin() + 0x100C);
  EXPECT_EQ(text, (std::vector<uint8_t>{0xBF, 0xA8, 0xA8, 0xA6, 0x80, '-', '0', '1', 0xFF, 0xFF,
                                        0xFF, 0xFF}));
  ASSERT_EQ(Cli({"offline", "download", Image(), "--serial-string", "卡-01"}).status, 0);
  const auto info = JsonLines(Cli({"--json", "offline", "info"}).out);
  ASSERT_GE(info.size(), 2u);
  EXPECT_EQ(info[info.size() - 2]["data"]["serial_string"], "卡-01");

  const std::string before = ReadWhole(dir_ / "w.state");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"program", Image(), "--serial-counter", counter, "--serial-string", "A🙂"},
           {"offline", "download", Image(), "--serial-string", "A🙂"},
           {"gang", "program", Image(), "--writers", "sim:" + (dir_ / "w.state").string(),
            "--serial-counter", counter, "--serial-string", "A🙂"},
           {"offline", "download", Image(), "--serial-string", "A\xFF"}}) {
    const CliOutcome refused = Cli(args);
    EXPECT_EQ(refused.status, 2) << args[0] << refused.out << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_NE(refused.err.find("--serial-string"), std::string::npos) << refused.err;
  }
  EXPECT_NE(Cli({"program", Image(), "--serial-counter", counter, "--serial-string", "A🙂"})
                .err.find("U+1F642 cannot be held in code page CP936"),
            std::string::npos);
  EXPECT_EQ(ReadWhole(dir_ / "w.state"), before) << "the writer was used";
  // No number was taken for the refused runs.
  EXPECT_NE(ReadWhole(counter).find("next=1\n"), std::string::npos) << ReadWhole(counter);
}

// --code-page picks the code page of serial texts and project texts alike; one the system
// cannot convert stops the run before the writer is used.
TEST_F(RecordCliTest, TheCodePageIsAnOption) {
  const std::string counter = (dir_ / "serial.counter").string();
  // Ä is no character of CP936: refused by default, one byte in CP1252.
  EXPECT_EQ(Cli({"program", Image(), "--serial-counter", counter, "--serial-string", "Ä-1"}).status,
            2);
  const CliOutcome run = Cli({"--code-page", "1252", "program", Image(), "--serial-counter",
                              counter, "--serial-string", "Ä-1", "--serial-address", "1000"});
  ASSERT_EQ(run.status, 0) << run.err;
  link::FakeClock clock;
  sim::VirtualWriter writer(clock, link::kWriterVendorId);
  ASSERT_TRUE(writer.LoadState((dir_ / "w.state").string()));
  EXPECT_EQ(std::vector<uint8_t>(writer.chip().flash.begin() + 0x1000,
                                 writer.chip().flash.begin() + 0x1004),
            (std::vector<uint8_t>{0xC4, '-', '1', 0xFF}));

  const fs::path named = dir_ / "Ä.bin";
  fs::copy_file(Image(), named);
  ASSERT_EQ(Cli({"--code-page", "windows-1252", "project", "save", (dir_ / "p.avj").string(),
                 "--image", named.string()})
                .status,
            0);
  EXPECT_NE(ReadWhole(dir_ / "p.avj").find("\xC4.bin"), std::string::npos);
  const auto shown = JsonLines(
      Cli({"--json", "--code-page", "1252", "project", "show", (dir_ / "p.avj").string()}).out);
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown[shown.size() - 2]["data"]["image_name"], "Ä.bin");

  const std::string before = ReadWhole(dir_ / "w.state");
  for (const char* unknown : {"99999", "klingon", ""}) {
    const CliOutcome refused = Cli({"--code-page", unknown, "check-id"});
    EXPECT_EQ(refused.status, 2) << unknown << refused.err;
    EXPECT_NE(refused.err.find("--code-page"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(ReadWhole(dir_ / "w.state"), before) << "the writer was used";
}

TEST_F(RecordCliTest, InfoNamesTheWriterAndItsFirmware) {
  const auto result = [](const CliOutcome& run) {
    for (const auto& e : JsonLines(run.out)) {
      if (e["event"] == "result") return e;
    }
    return nlohmann::json();
  };
  const Env identity{{"TOLVAREX_SIM_PATH", "sim:bench-2"}, {"TOLVAREX_SIM_SERIAL", "TVX-7"}};
  const CliOutcome same = Cli({"--json", "info"}, identity);
  ASSERT_EQ(same.status, 0) << same.err;
  const auto data = result(same)["data"];
  EXPECT_EQ(data["writer_path"], "sim:bench-2");
  EXPECT_EQ(data["writer_serial"], "TVX-7");
  EXPECT_EQ(data["writer_state"], "answers");
  EXPECT_EQ(data["firmware"],
            "the one Tolvarex_DLL " + data["library_version"].get<std::string>() + " carries");

  // list tells each writer's firmware the same way.
  const CliOutcome listed = Cli({"--json", "list"}, identity);
  ASSERT_EQ(listed.status, 0);
  EXPECT_EQ(result(listed)["data"]["writers"][0]["firmware"], data["firmware"]);

  // Another firmware (kept in the writer's state from now on) is named as such, and without a
  // terminal the update is not taken.
  Env older = identity;
  older.push_back({"TOLVAREX_SIM_FIRMWARE", "80030000"});
  const CliOutcome other = Cli({"--json", "info"}, older);
  EXPECT_EQ(other.status, 4) << other.err;
  EXPECT_NE(result(other)["data"]["firmware"].get<std::string>().find("differs"),
            std::string::npos);
  EXPECT_EQ(result(Cli({"--json", "list"}, identity))["data"]["writers"][0]["firmware"],
            result(other)["data"]["firmware"]);
}

}  // namespace
}  // namespace tolvarex::test
