// The built tolvarex against the virtual writer, one child process per command, each test with
// its own writer state file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "cli_test_support.h"
#include "front/image_files.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "sim/virtual_writer.h"

namespace tolvarex::test {
namespace {

namespace fs = std::filesystem;

// Deterministic bytes that differ per seed: byte i is the low 8 bits of i*31 + seed + i/128. With
// seed 7, i=1 gives 38 and i=128 gives 3976 mod 256 = 136; the i>>7 term makes bytes 256 apart
// differ by 2, so the pattern does not repeat every 256 bytes.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 7));
  return bytes;
}

// Writes the text as given in binary mode, so "\r\n" line ends stay exactly as written.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every event names its kind and time and carries the keys of its kind (the whole form is
// event_schema_test's).
void ExpectSchema(const std::vector<nlohmann::json>& events) {
  // Required keys for each event kind; an event whose kind is not in the map fails, as does one
  // that lacks any key listed for its kind.
  const std::map<std::string, std::vector<const char*>> keys{
      {"start", {"operation", "operation_key"}},
      {"progress", {"operation", "operation_key", "percent"}},
      {"result", {"operation", "operation_key", "result_code", "result_text", "milliseconds"}},
      {"summary",
       {"result_code", "result_text", "exit_status", "operations", "passed", "milliseconds"}},
      {"auto", {"phase"}},
      {"correction", {"field", "from", "to", "reason"}},
      {"question", {"text", "answer", "by"}},
      {"message", {"text"}},
      {"error", {"text"}}};
  // An empty list fails here, before back() below, which is undefined on an empty vector.
  ASSERT_FALSE(events.empty());
  for (const auto& e : events) {
    // ASSERT stops at the first malformed event, so the lookups below only run on objects that
    // carry both "event" and "time".
    ASSERT_TRUE(e.is_object() && e.contains("event") && e.contains("time")) << e.dump();
    const auto kind = keys.find(e["event"].get<std::string>());
    ASSERT_NE(kind, keys.end()) << e.dump();
    for (const char* key : kind->second) EXPECT_TRUE(e.contains(key)) << key << " in " << e.dump();
  }
  // A run's output always ends with its summary event.
  EXPECT_EQ(events.back()["event"], "summary");
}

// Keeps the matching events in the order they were printed, which the step-order checks rely on.
std::vector<nlohmann::json> OfKind(const std::vector<nlohmann::json>& events, const char* kind) {
  std::vector<nlohmann::json> found;
  std::copy_if(events.begin(), events.end(), std::back_inserter(found),
               [&](const nlohmann::json& e) { return e["event"] == kind; });
  return found;
}

// Counts newline characters, so text whose last line has no newline counts one fewer: "a\nb" gives
// 1.
size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Every Cli call starts the program with the virtual writer and this test's state file, in the
// scratch folder, so successive child processes in one test see the same chip through that file.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshScratchFolder("tvx_cli");
    state_ = dir_ / "writer.state";
  }
  void TearDown() override { fs::remove_all(dir_); }

  CliOutcome Cli(std::vector<std::string> args, const Env& env = {}) {
    std::vector<std::string> all{"--writer", "sim", "--sim-state", state_.string()};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(TVX_CLI_PATH, all, env, dir_);
  }
  // The flash the virtual writer keeps in this test's state file.
  std::vector<uint8_t> ChipFlash(const fs::path& state) {
    // A fresh VirtualWriter loads the state the child processes left; EXPECT is used because
    // ASSERT can only stand in a function that returns void.
    sim::VirtualWriter writer(link::SystemClock(), link::kWriterVendorId);
    EXPECT_TRUE(writer.LoadState(state.string()));
    return writer.chip().flash;
  }
  fs::path Path(const char* name) const { return dir_ / name; }

  fs::path dir_;
  fs::path state_;
};

// The steps are listed in reverse, yet the results must come in the fixed order below, so the
// order of --steps does not set the order of the run.
TEST_F(CliTest, FullCycleWithJsonGivesOnlyValidEventsInStepOrder) {
  WriteFile(Path("image.hex"), front::IntelHexText(Pattern(4096, 7)));
  const CliOutcome run = Cli({"--json", "auto", Path("image.hex").string(), "--steps",
                              "write-options,verify,program,blank-check,erase,whole-chip-erase",
                              "--iwdg-cnt", "1234"});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto events = JsonLines(run.out);
  ExpectSchema(events);
  std::vector<std::string> ops;
  for (const auto& e : OfKind(events, "result")) {
    ops.push_back(e["operation_key"]);
    // 101 is the result code that goes with the text "Pass" in every result event here.
    EXPECT_EQ(e["result_code"], 101) << e.dump();
    EXPECT_EQ(e["result_text"], "Pass");
    EXPECT_GE(e["milliseconds"].get<double>(), 0.0);
  }
  EXPECT_EQ(ops, (std::vector<std::string>{"whole-chip-erase", "erase", "blank-check", "program",
                                           "verify", "write-options"}));
  EXPECT_EQ(OfKind(events, "start").size(), 6u);
  EXPECT_EQ(events.back()["exit_status"], 0);
  EXPECT_EQ(events.back()["passed"], 6);
  EXPECT_EQ(events.back()["result_code"], 101);
  // The flash may be longer than the image; only its first 4096 bytes must equal the pattern.
  const auto flash = ChipFlash(state_);
  const auto image = Pattern(4096, 7);
  ASSERT_GE(flash.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin()));

  const CliOutcome options = Cli({"--json", "read-options"});
  const auto read = OfKind(JsonLines(options.out), "result");
  ASSERT_EQ(read.size(), 1u);
  // The counter value is taken as hex digits and read back in five of them: 1234 becomes
  // "0x01234".
  EXPECT_EQ(read[0]["data"]["iwdg_cnt"], "0x01234");
}

TEST_F(CliTest, HumanLinesFollowTheWindowLogFormat) {
  const CliOutcome run = Cli({"check-id"});
  EXPECT_EQ(run.status, 0) << run.err;
  // No terminal: no progress bar, one log line.
  EXPECT_TRUE(run.out.starts_with("000 - Check ID =>Pass   [")) << run.out;
  EXPECT_TRUE(run.out.ends_with("\"]\n")) << run.out;
  EXPECT_EQ(Lines(run.out), 1u);
}

TEST_F(CliTest, AutoRunWritesStartStepHeadsAndEnd) {
  WriteBytes(Path("image.bin"), Pattern(256, 2));
  const CliOutcome run = Cli({"auto", Path("image.bin").string(), "--steps", "verify,program"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::string> heads;
  for (std::string line; std::getline(lines, line);)
    heads.push_back(line.substr(0, line.find("[")));
  // verify came before program on the command line, but program runs first, framed by Auto's Start
  // and End lines.
  EXPECT_EQ(heads,
            (std::vector<std::string>{"000 - Auto ======>Start", "       Program =>Pass   ",
                                      "       Verify =>Pass   ", "         Auto ======>End"}));
}

TEST_F(CliTest, EverySubcommandHasHelpWithTheExitTable) {
  // The empty command checks the top-level help, whose name part is empty, so "Usage: tolvarex"
  // must appear.
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{},
                                             {"info"},
                                             {"check-id"},
                                             {"erase"},
                                             {"blank-check"},
                                             {"program"},
                                             {"verify"},
                                             {"read-options"},
                                             {"write-options"},
                                             {"whole-chip-erase"},
                                             {"dump"},
                                             {"offline", "download"},
                                             {"offline", "info"},
                                             {"auto"},
                                             {"project", "save"},
                                             {"project", "show"},
                                             {"project", "load"}}) {
    std::vector<std::string> args = command;
    args.push_back("--help");
    const CliOutcome run = Cli(args);
    std::string name;
    for (const std::string& word : command) name += " " + word;
    EXPECT_EQ(run.status, 0) << name << run.err;
    EXPECT_NE(run.out.find("Usage: tolvarex" + name), std::string::npos) << run.out;
    // Each help text must carry the exit-status table; one of its rows is enough to show it is
    // there.
    EXPECT_NE(
        run.out.find("  4  writer firmware update declined, failed or refused (106, 107, 124)"),
        std::string::npos)
        << name;
  }
}

// faults is the TOLVAREX_SIM_FAULTS value given to the child, code the result code of the last
// result and of the summary, exitStatus the process status, and reason, when not empty, text that
// the last error event must hold.
struct FamilyCase {
  const char* name;
  const char* faults;
  std::vector<std::string> command;
  int code;
  int exitStatus;
  const char* reason = "";  // part of the error event's text
};

// gtest prints the case name in failure messages instead of a dump of the struct's bytes.
void PrintTo(const FamilyCase& c, std::ostream* os) { *os << c.name; }

class CliFamilyTest : public CliTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(CliFamilyTest, FailureGivesItsExitStatusAndJsonCode) {
  const FamilyCase& c = GetParam();
  WriteFile(Path("image.hex"), front::IntelHexText(Pattern(1024, 3)));
  std::vector<std::string> args{"--json"};
  for (const std::string& a : c.command) {
    // "IMAGE" is replaced by the hex file's path, which is only known once SetUp has made the
    // folder.
    args.push_back(a == "IMAGE" ? Path("image.hex").string() : a);
  }
  const CliOutcome run = Cli(args, {{"TOLVAREX_SIM_FAULTS", c.faults}});
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, c.exitStatus) << run.out << run.err;
  const auto events = JsonLines(run.out);
  ExpectSchema(events);
  const auto results = OfKind(events, "result");
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.back()["result_code"], c.code) << results.back().dump();
  EXPECT_EQ(events.back()["result_code"], c.code);
  EXPECT_EQ(events.back()["exit_status"], c.exitStatus);
  // An empty reason skips the error-event check.
  if (*c.reason != '\0') {
    const auto errors = OfKind(events, "error");
    ASSERT_FALSE(errors.empty()) << run.out;
    EXPECT_NE(errors.back()["text"].get<std::string>().find(c.reason), std::string::npos)
        << errors.back().dump();
  }
}

// Read from the values: link and writer failures (103, 104, 105 and both writer-side 102 cases)
// exit 3, chip connect statuses (109, 110, 120, 123) exit 5, a real verify mismatch 102 exits 1,
// and an empty off-line store 122 exits 7; the lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Families, CliFamilyTest,
    ::testing::Values(
        FamilyCase{"NoWriter", "no-writer", {"check-id"}, 105, 3},
        FamilyCase{"RefusedProgramCommand", "refuse-command=05.01", {"program", "IMAGE"}, 103, 3},
        FamilyCase{"ShortVerifyRead", "short-reads-after=06.01", {"verify", "IMAGE"}, 104, 3},
        FamilyCase{"IdFail", "connect-statuses=5", {"check-id"}, 109, 5},
        FamilyCase{"Locked", "connect-statuses=6", {"erase"}, 110, 5},
        FamilyCase{"NoResponse", "connect-statuses=3", {"blank-check"}, 123, 5},
        FamilyCase{"PowerOnFail", "connect-statuses=1", {"read-options"}, 120, 5},
        FamilyCase{"VerifyMismatch", "", {"verify", "IMAGE"}, 102, 1, "first difference"},
        // The code stays 102 for callers that know it, but the writer, not the chip, failed.
        FamilyCase{"ProgramNeverAnswered",
                   "no-status-to=05.01",
                   {"program", "IMAGE"},
                   102,
                   3,
                   "did not answer within"},
        FamilyCase{"ProgramAnsweredForAnotherPacket",
                   "wrong-token-on=05.01",
                   {"program", "IMAGE"},
                   102,
                   3,
                   "did not match"},
        FamilyCase{"AutoStopsAtFirstFailure",
                   "short-reads-after=06.01",
                   {"auto", "IMAGE", "--steps", "program,verify,write-options"},
                   104,
                   3},
        FamilyCase{"OffLineStoreEmpty", "", {"offline", "info"}, 122, 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, DamagedProjectFileGivesTheProjectFamily) {
  WriteFile(Path("image.hex"), front::IntelHexText(Pattern(512, 1)));
  ASSERT_EQ(Cli({"project", "save", Path("p.avj").string(), "--image", Path("image.hex").string()})
                .status,
            0);
  // A zero is written over byte 5 of the saved project, so loading it fails its checksum.
  std::fstream file(Path("p.avj"), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(5);
  file.put('\x00');
  file.close();
  const CliOutcome run = Cli({"--json", "program", Path("p.avj").string()});
  EXPECT_EQ(run.status, 6);
  const auto results = OfKind(JsonLines(run.out), "result");
  // Only the load has a result: program never starts after the project fails to load, and the run
  // exits 6.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["operation_key"], "load");
  EXPECT_EQ(results[0]["result_code"], 116);
  EXPECT_EQ(results[0]["result_text"], "AVJ buffer checksum error");
}

// Each dump is read back by a tool of its format's own and must be the chip's flash, byte for
// byte, and verify must accept it.
TEST_F(CliTest, DumpWritesTheFormatItsExtensionNames) {
#ifdef _WIN32
  GTEST_SKIP() << "objcopy and srec_cat run on the build machine";
#endif
  WriteBytes(Path("image.bin"), Pattern(65536, 11));
  // The 64 KiB image is programmed once, and each dump below must give back exactly the flash read
  // after it.
  ASSERT_EQ(Cli({"program", Path("image.bin").string()}).status, 0);
  const std::vector<uint8_t> flash = ChipFlash(state_);
  // Each entry pairs a dump name with a shell command, objcopy or srec_cat, that turns that dump
  // back into raw bytes; "dump.HEX" shows that an upper-case extension picks Intel HEX as well.
  const struct {
    const char* name;
    const char* toBinary;  // a command that reads the dump (%s) into back.bin
  } formats[] = {
      {"dump.hex", "objcopy -I ihex -O binary %s back.bin"},
      {"dump.HEX", "srec_cat %s -Intel -o back.bin -binary"},
      {"dump.s19", "srec_cat %s -Motorola -o back.bin -binary"},
      {"dump.srec", "objcopy -I srec -O binary %s back.bin"},
      {"dump.mot", "srec_cat %s -Motorola -o back.bin -binary"},
      {"dump.s37", "objcopy -I srec -O binary %s back.bin"},
      {"dump.bin", "cp %s back.bin"},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.name);
    const CliOutcome dump = Cli({"dump", Path(f.name).string()});
    ASSERT_EQ(dump.status, 0) << dump.out << dump.err;
    // back.bin is removed first so that a tool that fails cannot leave the previous format's
    // output to be compared.
    fs::remove(Path("back.bin"));
    char command[512];
    std::snprintf(command, sizeof command, f.toBinary, Path(f.name).c_str());
    // The command runs inside the scratch folder so back.bin lands there; the quotes keep a path
    // with spaces in one word.
    const std::string inDir = "cd '" + dir_.string() + "' && " + command;
    ASSERT_EQ(std::system(inDir.c_str()), 0) << command;
    const std::string back = ReadWhole(Path("back.bin"));
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), flash);
    const CliOutcome verify = Cli({"verify", Path(f.name).string()});
    EXPECT_EQ(verify.status, 0) << verify.out << verify.err;
  }
  // An .s19 dump starts with S1 records whose count 0x13 is 16 data bytes, 2 address bytes and a
  // checksum; an .s37 dump starts with S3 records, 0x15 = 16 + 4 + 1.
  EXPECT_TRUE(ReadWhole(Path("dump.s19")).starts_with("S113000"));
  EXPECT_TRUE(ReadWhole(Path("dump.s37")).starts_with("S31500000000"));
  // A dumped image that no longer matches fails the verify.
  ASSERT_EQ(Cli({"erase"}).status, 0);
  // After the erase the flash no longer matches the dump, and verify exits with status 1.
  EXPECT_EQ(Cli({"verify", Path("dump.bin").string()}).status, 1);
}

// A name whose extension promises no format it is written in is refused before the chip is
// read, never filled with raw bytes.
TEST_F(CliTest, DumpToAnExtensionWithoutAFormatIsRefused) {
  // An .elf, a .txt, no extension and .avj are each refused with status 2, create no file, and
  // leave the state file unmade, so the writer was never opened.
  for (const char* name : {"dump.elf", "dump.txt", "dump", "dump.avj"}) {
    const CliOutcome run = Cli({"--json", "dump", Path(name).string()});
    EXPECT_EQ(run.status, 2) << name << run.err;
    EXPECT_NE(run.err.find("extension"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Path(name))) << name;
    EXPECT_FALSE(fs::exists(state_)) << name << ": the writer was used";
    const auto events = JsonLines(run.out);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()["exit_status"], 2);
  }
  WriteFile(Path("image.hex"), front::IntelHexText(Pattern(512, 1)));
  ASSERT_EQ(Cli({"project", "save", Path("p.avj").string(), "--image", Path("image.hex").string()})
                .status,
            0);
  // project load with --out checks the extension the same way: status 2 and no x.elf.
  EXPECT_EQ(
      Cli({"project", "load", Path("p.avj").string(), "--out", Path("x.elf").string()}).status, 2);
  EXPECT_FALSE(fs::exists(Path("x.elf")));
}

TEST_F(CliTest, DumpIntoAMissingFolderEndsWithTheFileFamilyAfterTheChipWasRead) {
  // The folder "none" does not exist, so the chip can be read but the dump cannot be saved.
  const CliOutcome run = Cli({"--json", "dump", (dir_ / "none" / "dump.bin").string()});
  EXPECT_EQ(run.status, 6);
  const auto events = JsonLines(run.out);
  ExpectSchema(events);
  const auto results = OfKind(events, "result");
  ASSERT_EQ(results.size(), 1u);
  // The dump's own result is 101 because reading the chip passed; the failed save shows only in
  // the error and the summary.
  EXPECT_EQ(results[0]["result_code"], 101);
  EXPECT_EQ(OfKind(events, "error").size(), 1u);
  EXPECT_EQ(events.back()["exit_status"], 6);
  // The chip was read, the file was not written: the summary says so, never Pass.
  EXPECT_EQ(events.back()["result_code"], 114);
  EXPECT_EQ(events.back()["result_text"], "Save file error");
  EXPECT_NE(run.err.find("Save file error"), std::string::npos) << run.err;
}

struct OptionCase {
  const char* name;
  std::vector<std::string> fields;
  nlohmann::json expected;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class CliOptionsTest : public CliTest, public ::testing::WithParamInterface<OptionCase> {};

// Write and read run as separate processes, so the fields must pass through the writer state file.
TEST_P(CliOptionsTest, WrittenFieldsReadBack) {
  const OptionCase& c = GetParam();
  std::vector<std::string> args{"write-options"};
  args.insert(args.end(), c.fields.begin(), c.fields.end());
  const CliOutcome write = Cli(args);
  ASSERT_EQ(write.status, 0) << write.out << write.err;
  const CliOutcome read = Cli({"--json", "read-options"});
  ASSERT_EQ(read.status, 0) << read.err;
  const auto results = OfKind(JsonLines(read.out), "result");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["data"], c.expected);
}

// Read from the values: --defaults gives every field off and iwdg_cnt 0xFFFFF; "--iwdg-mode 1"
// reads back "on"; "12" reads back as "0x00012".
INSTANTIATE_TEST_SUITE_P(Fields, CliOptionsTest,
                         ::testing::Values(OptionCase{"Defaults",
                                                      {"--defaults"},
                                                      {{"swdp", "off"},
                                                       {"iwdg_mode", "off"},
                                                       {"iwdg_int_mask", "off"},
                                                       {"iwdg_on", "off"},
                                                       {"iwdg_cnt", "0xFFFFF"}}},
                                           OptionCase{"EveryField",
                                                      {"--swdp", "on", "--iwdg-mode", "1",
                                                       "--iwdg-int-mask", "on", "--iwdg-on", "on",
                                                       "--iwdg-cnt", "0x0ABCD"},
                                                      {{"swdp", "on"},
                                                       {"iwdg_mode", "on"},
                                                       {"iwdg_int_mask", "on"},
                                                       {"iwdg_on", "on"},
                                                       {"iwdg_cnt", "0x0ABCD"}}},
                                           OptionCase{"OneFieldKeepsTheRest",
                                                      {"--iwdg-mode", "on", "--iwdg-cnt", "12"},
                                                      {{"swdp", "off"},
                                                       {"iwdg_mode", "on"},
                                                       {"iwdg_int_mask", "off"},
                                                       {"iwdg_on", "off"},
                                                       {"iwdg_cnt", "0x00012"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CliTest, WriteOptionsChangesOnlyTheNamedFieldOverWhatTheChipHolds) {
  // The second write names only --swdp, so the watchdog fields from the first write must stay as
  // the chip holds them.
  ASSERT_EQ(Cli({"write-options", "--iwdg-on", "on", "--iwdg-cnt", "00777"}).status, 0);
  ASSERT_EQ(Cli({"write-options", "--swdp", "on"}).status, 0);
  const auto results = OfKind(JsonLines(Cli({"--json", "read-options"}).out), "result");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["data"]["iwdg_on"], "on");
  EXPECT_EQ(results[0]["data"]["iwdg_cnt"], "0x00777");
  EXPECT_EQ(results[0]["data"]["swdp"], "on");
}

// Runs a shell command with its output discarded; true only for exit status 0.
bool Tool(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Data records for bytes at a 16-bit address, 16 a line.
std::string HexRecords(uint16_t address, const std::vector<uint8_t>& bytes) {
  // Each record is ':', the byte count, a four-digit address, type 00, the data and a checksum
  // that makes the byte sum of the record 0 mod 256. Sixteen bytes at 0x0100 start the sum at 0x10
  // + 0x01 + 0x00 = 0x11.
  std::string text;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    const size_t n = std::min<size_t>(16, bytes.size() - at);
    // The cast wraps the address at 16 bits, as a record's address field does.
    const auto a = static_cast<uint16_t>(address + at);
    uint8_t sum = static_cast<uint8_t>(n + (a >> 8) + (a & 0xFF));
    // ':' plus eight hex digits and the NUL fit easily in 16 bytes.
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X00", static_cast<unsigned>(n), a);
    text += head;
    for (size_t i = 0; i < n; ++i) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", bytes[at + i]);
      text += digits;
      sum = static_cast<uint8_t>(sum + bytes[at + i]);
    }
    char tail[8];
    // sum is promoted to int before the minus, and the cast back gives the two's complement: a sum
    // of 0x11 becomes 0xEF.
    std::snprintf(tail, sizeof tail, "%02X\r\n", static_cast<uint8_t>(-sum));
    text += tail;
  }
  return text;
}

TEST_F(CliTest, SRecordAndElfProgramTheSameBytesAsTheHex) {
#ifdef _WIN32
  GTEST_SKIP() << "objcopy and ld run on the build machine; a Windows build reads no ELF";
#endif
  // Two blocks with a gap, in the flash alias 0x0800xxxx, as a linker places a Cortex-M image.
  const auto code = Pattern(600, 5);
  const auto tail = Pattern(64, 6);
  // The first record sets the upper address to 0x0800, so the blocks at 0x0100 and 0x1000 land at
  // 0x08000100 and 0x08001000; its checksum 0xF2 is the negation of 02+00+00+04+08+00 = 0x0E.
  WriteFile(Path("image.hex"), ":020000040800F2\r\n" + HexRecords(0x0100, code) +
                                   HexRecords(0x1000, tail) + ":00000001FF\r\n");
  const std::string d = dir_.string();
  ASSERT_TRUE(Tool("objcopy -I ihex -O srec " + d + "/image.hex " + d + "/image.srec"));
  // elf32-i386 serves only as an ELF container that objcopy and ld both handle; the bytes are not
  // code.
  ASSERT_TRUE(Tool("objcopy -I ihex -O elf32-i386 " + d + "/image.hex " + d + "/image.o"));
  // One loadable segment per block, as a linker script for flash gives them; -N keeps the ELF
  // headers out of the segments.
  WriteFile(Path("two.ld"),
            "PHDRS { a PT_LOAD; b PT_LOAD; }\n"
            "SECTIONS { .sec1 0x08000100 : { *(.sec1) } :a .sec2 0x08001000 : { *(.sec2) } :b }\n");
  ASSERT_TRUE(
      Tool("ld -m elf_i386 -N -e 0 -T " + d + "/two.ld -o " + d + "/image.elf " + d + "/image.o"));
  // The expected start of flash: code at 0x100 to 0x358 (600 bytes), erased 0xFF up to 0x1000,
  // then the 64-byte tail ending at 0x1040.
  std::vector<uint8_t> placed(0x1040, 0xFF);
  std::copy(code.begin(), code.end(), placed.begin() + 0x100);
  std::copy(tail.begin(), tail.end(), placed.begin() + 0x1000);

  std::vector<std::vector<uint8_t>> flashes;
  for (const char* name : {"image.hex", "image.srec", "image.elf"}) {
    // Each format programs its own state file, so the three flashes cannot mix.
    state_ = dir_ / (std::string(name) + ".state");
    const CliOutcome run = Cli({"program", Path(name).string()});
    ASSERT_EQ(run.status, 0) << name << run.out << run.err;
    flashes.push_back(ChipFlash(state_));
  }
  ASSERT_GE(flashes[0].size(), placed.size());
  EXPECT_TRUE(std::equal(placed.begin(), placed.end(), flashes[0].begin()));
  // The S-record and ELF runs must leave the whole flash equal to the hex run's, not just the
  // placed range.
  EXPECT_EQ(flashes[1], flashes[0]);
  EXPECT_EQ(flashes[2], flashes[0]);
}

TEST_F(CliTest, MergePlacesASecondImageAsTheInsertAreaDialogDoes) {
  WriteBytes(Path("code.bin"), Pattern(256, 1));
  WriteBytes(Path("data.bin"), Pattern(16, 2));
  // data.bin is merged twice: without an address, and with "@80", which places it at 0x80 over the
  // code's bytes.
  ASSERT_EQ(Cli({"program", Path("code.bin").string(), "--merge", Path("data.bin").string(),
                 "--merge", Path("data.bin").string() + "@80"})
                .status,
            0);
  const auto flash = ChipFlash(state_);
  const auto code = Pattern(256, 1);
  const auto data = Pattern(16, 2);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + 0x80));
  EXPECT_TRUE(std::equal(code.begin(), code.begin() + 0x80, flash.begin()));
  // The merge without an address lands at 0xEC00 here.
  EXPECT_TRUE(std::equal(data.begin(), data.end(), flash.begin() + 0xEC00));
  // The byte just below stays erased, so the merged block starts exactly at 0xEC00.
  EXPECT_EQ(flash[0xEBFF], 0xFF);
}

struct BadInput {
  const char* name;
  std::vector<std::string> args;
  const char* says;  // a word the one message must hold
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class CliBadInputTest : public CliTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(CliBadInputTest, OneMessageOnStderrAndStatusTwo) {
  const BadInput& c = GetParam();
  // Every input file is written before each case, and the cases refer to them with a leading "@".
  WriteBytes(Path("big.bin"), Pattern(65537, 0));
  WriteBytes(Path("small.bin"), Pattern(32, 0));
  WriteFile(Path("junk.elf"),
            "\x7f"
            "ELF this is not an ELF file");
  WriteFile(Path("bad.srec"), "S1130000000102030405060708090A0B0C0D0E0F00\n");
  WriteFile(Path("far.srec"), "S3090801000000000000ED\nS70500000000FA\n");
  WriteFile(Path("cut.srec"), "S1040000AA51\n");
  // One damaged line in an otherwise whole file, each the way the reader refuses it.
  const std::string data = ":0400000001020304F2\r\n";
  const std::string eof = ":00000001FF\r\n";
  const std::pair<const char*, std::string> damagedHex[] = {
      {"checksum.hex", data + ":0400040005060708DD\r\n" + eof},
      {"digit.hex", data + ":04000400050G0708DE\r\n" + eof},
      {"odd.hex", data + ":0400040005060708DE0\r\n" + eof},
      {"count.hex", data + ":05000400050607080D\r\n" + eof},
      {"extended.hex", data + ":0300000400010AEE\r\n" + eof},
      {"type.hex", data + ":00000006FA\r\n" + eof},
      {"cut.hex", data + ":0400040005060708DE\r\n"},
      {"text.hex", "not an image\r\n"},
      {"empty.hex", ""},
  };
  for (const auto& [name, text] : damagedHex) WriteFile(Path(name), text);
  WriteBytes(Path("full.bin"), Pattern(65536, 3));
  // twice.counter lists 3 twice in "returned"; at5.counter's next is 5, so a --serial-number of 9
  // would be ignored.
  WriteFile(Path("twice.counter"), "next=5\nreturned=3,3\nspent=\n");
  WriteFile(Path("at5.counter"), "next=5\nreturned=\nspent=\n");
  std::vector<std::string> args;
  for (const std::string& a : c.args) {
    // A leading '@' turns the rest into a path in the scratch folder: "@" alone is the folder
    // itself, and only the first '@' is dropped, so "@cut.hex@100" becomes the path with "@100"
    // still on its end.
    args.push_back(a.starts_with("@") ? Path(a.substr(1).c_str()).string() : a);
  }
  const CliOutcome run = Cli(args);
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.status, 2) << run.err;
  // A refused input gives exactly one line on stderr, nothing on stdout and status 2.
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
  EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  // Nothing reached the writer: its state file was never written.
  EXPECT_FALSE(fs::exists(state_));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CliBadInputTest,
    ::testing::Values(
        BadInput{"MissingFile", {"program", "@none.hex"}, "Open file error"},
        BadInput{"Directory", {"verify", "@"}, "Open file error"},
        BadInput{"BinaryTooLarge", {"program", "@big.bin"}, "File is too large"},
        BadInput{"PlacedPastTheFlash", {"program", "@small.bin", "--at", "FFF0"}, "too large"},
        BadInput{"NotAnElf", {"program", "@junk.elf"}, "ELF"},
        BadInput{"SRecordChecksum", {"program", "@bad.srec"}, "checksum"},
        BadInput{"SRecordCutBeforeItsEnd", {"program", "@cut.srec"}, "ends before its end record"},
        BadInput{"HexChecksum", {"program", "@checksum.hex"}, "line 2: bad checksum"},
        BadInput{"HexNotADigit", {"verify", "@digit.hex"}, "line 2: a character"},
        BadInput{"HexOddDigits", {"program", "@odd.hex"}, "line 2: odd number"},
        BadInput{"HexCountNotTheLength", {"program", "@count.hex"}, "line 2: count"},
        BadInput{"HexExtendedAddressLength", {"program", "@extended.hex"}, "line 2: extended"},
        BadInput{"HexUndefinedType", {"program", "@type.hex"}, "line 2: record type 6"},
        BadInput{"HexCutOff", {"program", "@cut.hex"}, "line 2: the file ends"},
        BadInput{"HexWithoutRecords", {"program", "@text.hex"}, "no Intel HEX record"},
        BadInput{"HexEmpty", {"auto", "@empty.hex"}, "no Intel HEX record"},
        BadInput{"HexMergedDamaged",
                 {"program", "@small.bin", "--merge", "@cut.hex@100"},
                 "the file ends"},
        BadInput{"SRecordPastTheFlash", {"program", "@far.srec", "--at", "FFFF"}, "too large"},
        BadInput{"SerialStringCut",
                 {"program", "@small.bin", "--serial-counter", "@new.counter", "--serial-string",
                  "LINE-A-0123456"},
                 "does not fit the 12 bytes"},
        BadInput{"SerialOverImageEnd",
                 {"program", "@full.bin", "--serial-counter", "@new.counter"},
                 "would replace image data"},
        BadInput{
            "SerialAddressInsideImage",
            {"program", "@small.bin", "--serial-counter", "@new.counter", "--serial-address", "10"},
            "would replace image data"},
        BadInput{"OfflineSerialOverImage",
                 {"offline", "download", "@full.bin", "--serial-number", "1"},
                 "would replace image data"},
        BadInput{"CounterContradicted",
                 {"program", "@small.bin", "--serial-counter", "@twice.counter"},
                 "twice in returned"},
        BadInput{
            "FirstNumberIgnored",
            {"program", "@small.bin", "--serial-counter", "@at5.counter", "--serial-number", "9"},
            "would be ignored"},
        BadInput{"DumpWithoutFormat", {"dump", "@chip.elf"}, "extension"},
        BadInput{"UnknownPart", {"--part", "TQ47R999", "check-id"}, "unknown part"},
        BadInput{"BadAddress", {"program", "@small.bin", "--at", "12G"}, "bad number"},
        BadInput{"CounterTooWide", {"write-options", "--iwdg-cnt", "100000"}, "bad number"},
        BadInput{"BadOnOff", {"write-options", "--swdp", "maybe"}, "--swdp"},
        BadInput{"NoFields", {"write-options"}, "--defaults"},
        BadInput{"BadStep", {"auto", "@small.bin", "--steps", "program,polish"}, "polish"},
        BadInput{"BadMaxCounter",
                 {"offline", "download", "@small.bin", "--max-counter", "3x"},
                 "bad number"},
        BadInput{"UnknownCommand", {"flash-it"}, "flash-it"},
        BadInput{"NoCommand", {}, "subcommand"}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusals above give way to --serial-overwrite (on-line and off-line), and a first number
// that agrees with the counter's next is no refusal.
TEST_F(CliTest, SerialOverwriteLetsTheSerialReplaceImageBytes) {
  WriteBytes(Path("full.bin"), Pattern(65536, 3));
  WriteFile(Path("at5.counter"), "next=5\nreturned=\nspent=\n");
  // The counter's next is 5 and --serial-number agrees with it, so only --serial-overwrite is
  // needed to write the serial over the image's last bytes.
  const CliOutcome run =
      Cli({"program", Path("full.bin").string(), "--serial-counter", Path("at5.counter").string(),
           "--serial-number", "5", "--serial-overwrite"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> flash = ChipFlash(state_);
  ASSERT_EQ(flash.size(), 65536u);
  // The byte four from the end of the 64 KiB flash holds the serial number 5.
  EXPECT_EQ(flash[65536 - 4], 5);
  // Programming spends number 5, and the counter file is rewritten with next=6.
  EXPECT_EQ(ReadWhole(Path("at5.counter")), "next=6\nreturned=\nspent=\n");
  EXPECT_EQ(Cli({"offline", "download", Path("full.bin").string(), "--serial-number", "1",
                 "--serial-overwrite"})
                .status,
            0);
}

// With --json a script reads events only: a command line the parser refuses still ends with the
// error and the summary, as any other usage error does.
TEST_F(CliTest, JsonGetsItsSummaryWhenTheCommandLineIsRefused) {
  // One command lacks its image and one is unknown; both must still produce exactly an error event
  // and a summary, and one stderr line.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--json", "program"}, {"--json", "flash-it"}}) {
    const CliOutcome run = Cli(args);
    EXPECT_EQ(run.status, 2) << run.err;
    const auto events = JsonLines(run.out);
    ASSERT_EQ(events.size(), 2u) << run.out;
    EXPECT_EQ(events[0]["event"], "error");
    EXPECT_EQ(events[1]["event"], "summary");
    EXPECT_EQ(events[1]["exit_status"], 2);
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
  }
}

TEST_F(CliTest, UpdateQuestionWithoutTerminalAnswersNo) {
  // This firmware value makes the writer ask to update; with no terminal the question is answered
  // no, giving 106 and exit status 4, the row the help table lists.
  const Env older{{"TOLVAREX_SIM_FIRMWARE", "80030000"}};
  const CliOutcome run = Cli({"--json", "check-id"}, older);
  ASSERT_FALSE(run.timedOut) << "the question blocked";
  EXPECT_EQ(run.status, 4);
  const auto events = JsonLines(run.out);
  ExpectSchema(events);
  const auto questions = OfKind(events, "question");
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0]["answer"], false);
  const auto results = OfKind(events, "result");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["result_code"], 106);
  EXPECT_EQ(results[0]["result_text"], "Update FW user cancel");
  // stderr records the answer given.
  EXPECT_NE(run.err.find("-> No"), std::string::npos) << run.err;

  // --no-update says so on its own; the human line carries the result text.
  const CliOutcome declined = Cli({"--no-update", "check-id"}, older);
  EXPECT_EQ(declined.status, 4);
  EXPECT_NE(declined.out.find("Update FW user cancel"), std::string::npos) << declined.out;
}

TEST_F(CliTest, OffLineDownloadReportsEveryCorrectionAndStoresTheCorrectedSettings) {
  WriteBytes(Path("image.bin"), Pattern(2048, 9));
  // max-counter 70000 is lowered to 65535 and serial-address 0x1F9 to 0x1F0; the serial number
  // "1A2B" is read as hex, 0x1A2B.
  const CliOutcome run =
      Cli({"--json", "offline", "download", Path("image.bin").string(), "--max-counter", "70000",
           "--serial-string", "SN-012345678", "--serial-number", "1A2B", "--serial-address", "1F9",
           "--auto-increment", "--serial-overwrite"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto events = JsonLines(run.out);
  ExpectSchema(events);
  std::vector<std::string> fields;
  for (const auto& e : OfKind(events, "correction")) fields.push_back(e["field"]);
  EXPECT_EQ(fields, (std::vector<std::string>{"max_counter", "serial_address"}));
  // Each of the two corrections gives one stderr line beside its correction event.
  EXPECT_EQ(Lines(run.err), 2u) << run.err;
  EXPECT_NE(run.err.find("serial-address 0x000001F9 corrected to 0x000001F0"), std::string::npos)
      << run.err;

  const auto info = OfKind(JsonLines(Cli({"--json", "offline", "info"}).out), "result");
  ASSERT_EQ(info.size(), 1u);
  const auto& data = info[0]["data"];
  EXPECT_EQ(data["max_counter"], 65535);
  EXPECT_EQ(data["serial_string"], "SN-012345678");
  EXPECT_EQ(data["serial_number"], 0x1A2B);
  EXPECT_EQ(data["serial_address"], "0x000001F0");
  EXPECT_EQ(data["serial_enabled"], true);
  EXPECT_EQ(data["auto_increment"], true);
  EXPECT_EQ(data["image_length"], 2048);
}

TEST_F(CliTest, ProjectSaveShowLoadAndProgramFromIt) {
  WriteFile(Path("image.hex"), front::IntelHexText(Pattern(3000, 4)));
  // The part is given in lower case and is shown in upper case.
  ASSERT_EQ(Cli({"--part", "tq47r210a4e2", "project", "save", Path("p.avj").string(), "--image",
                 Path("image.hex").string(), "--iwdg-cnt", "00042", "--steps", "erase,program"})
                .status,
            0);
  const auto shown =
      OfKind(JsonLines(Cli({"--json", "project", "show", Path("p.avj").string()}).out), "result");
  // The project's fields are on the second of the two results.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1]["data"]["part"], "TQ47R210A4E2");
  EXPECT_EQ(shown[1]["data"]["image_length"], 3000);
  EXPECT_EQ(shown[1]["data"]["iwdg_cnt"], "0x00042");
  EXPECT_EQ(shown[1]["data"]["auto_steps"], "0x24");

  ASSERT_EQ(
      Cli({"project", "load", Path("p.avj").string(), "--out", Path("out.bin").string()}).status,
      0);
  const std::string out = ReadWhole(Path("out.bin"));
  const auto image = Pattern(3000, 4);
  EXPECT_EQ(out, std::string(image.begin(), image.end()));

  // Auto from the project runs the project's steps on the project's part.
  const auto events = JsonLines(Cli({"--json", "auto", Path("p.avj").string()}).out);
  std::vector<std::string> ops;
  for (const auto& e : OfKind(events, "result")) ops.push_back(e["operation_key"]);
  // Auto from a project loads it first, then runs only the project's steps, erase and program.
  EXPECT_EQ(ops, (std::vector<std::string>{"load", "erase", "program"}));
  EXPECT_EQ(events.back()["exit_status"], 0);
  // A project names its part; another --part is refused.
  EXPECT_EQ(Cli({"--part", "TQ47R210B4E2", "verify", Path("p.avj").string()}).status, 2);
}

}  // namespace
}  // namespace tolvarex::test
