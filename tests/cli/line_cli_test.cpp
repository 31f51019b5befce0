// The built tolvarex's line commands against the line tests' PostgreSQL server, one child
// process per command, with the logins and the password file the server fixture makes: the
// schema's init, releasing and listing projects, and each way a line command fails, with its
// exit status and without ever showing a password.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "cli_test_support.h"
#include "line_server_fixture.h"

namespace tolvarex::test {
namespace {

namespace fs = std::filesystem;
using line::Login;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The digest by a tool of its own, not by the code under test.
std::string Sha256Sum(const fs::path& file) {
  // Runs the sha256sum tool through a shell and collects everything it prints: first the hex
  // digest, then a space and the path.
  std::string out;
  if (std::FILE* pipe = ::popen(("sha256sum '" + file.string() + "'").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  // The digest is everything before the first space, which is 64 hex characters when the tool ran.
  // If popen failed, out stays empty and substr(0, npos) returns an empty string, which the
  // caller's length check of 64 turns into a failure.
  return out.substr(0, out.find(' '));
}

// A 127.0.0.1 port nobody listens on: taken from the kernel, then let go.
int ClosedPort() {
  // Binding to port 0 lets the kernel pick a free port, and getsockname then reads back which one
  // it chose. If any step fails, port stays 0.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  // The socket is closed before returning, so the port is given up again and a connection to it
  // finds no listener.
  return port;
}

// The events of one kind; the last event must be the summary.
std::vector<nlohmann::json> Events(const CliOutcome& run, const char* kind) {
  // Parses the run's stdout as JSON lines. The summary check is a non-fatal expectation, so
  // filtering still goes on after it fails and the caller gets whatever matching events there are.
  std::vector<nlohmann::json> found;
  const auto events = JsonLines(run.out);
  EXPECT_TRUE(!events.empty() && events.back()["event"] == "summary") << run.out;
  for (const auto& e : events) {
    if (e["event"] == kind) found.push_back(e);
  }
  return found;
}

// Takes the line server and its logins from the base fixture, and adds a fresh scratch folder per
// test that holds every file the runs write and read.
class LineCliTest : public line::LineServerTest {
 protected:
  void SetUp() override {
    LineServerTest::SetUp();
    // When the base fixture skipped the test or failed fatally, no folder is made, dir_ stays
    // empty, and TearDown then removes nothing.
    if (IsSkipped() || HasFatalFailure()) return;
    dir_ = FreshScratchFolder("tvx_line_cli");
  }
  void TearDown() override {
    // Guarded by the emptiness check, so a test that never got a folder removes nothing.
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  CliOutcome Tolvarex(const std::vector<std::string>& args, const Env& env = {}) {
    // Runs the built program with the given arguments and extra environment, passing dir_ to
    // RunProgram. The outcome carries the exit status and both output streams.
    return RunProgram(TVX_CLI_PATH, args, env, dir_);
  }
  CliOutcome LineAs(const std::string& conninfo, std::vector<std::string> args) {
    // --line and its connection string go in front of the given arguments, ahead of the
    // subcommand.
    args.insert(args.begin(), {"--line", conninfo});
    return Tolvarex(args);
  }
  CliOutcome LineAs(Login login, const std::vector<std::string>& args) {
    // Turns the fixture's login into its connection string and delegates to the string overload.
    return LineAs(Conninfo(login), args);
  }

  // A project saved by tolvarex itself, from an image of its own.
  fs::path SavedProject(const char* name) {
    // Fills a 2048-byte image with a fixed, non-uniform pattern: byte i is i*29+3 cut to 8 bits,
    // so byte 1 is 32 and byte 9 is 8.
    std::vector<uint8_t> image(2048);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 29 + 3);
    WriteBytes(dir_ / "image.bin", image);
    const fs::path project = dir_ / name;
    // A failed save is only an expectation, so the path is still returned and a later step fails
    // on the missing or wrong file.
    const CliOutcome saved =
        Tolvarex({"--writer", "sim", "--sim-state", (dir_ / "writer.state").string(), "--no-record",
                  "project", "save", project.string(), "--image", (dir_ / "image.bin").string()});
    EXPECT_EQ(saved.status, 0) << saved.err;
    return project;
  }

  // What --json runs printed, held to the events' schema as any other output of tolvarex.
  void ExpectOfTheSchema(const std::string& jsonLines) const {
    // Every call writes to the same events.jsonl and replaces what an earlier call left there. The
    // temporary ofstream flushes and closes at the end of the statement, before the checker reads
    // the file.
    const fs::path events = dir_ / "events.jsonl";
    std::ofstream(events) << jsonLines;
    // The checker runs under Python with a 60-second limit. Passing means exit status 0 and
    // nothing on stdout, so any complaint it prints fails the test.
    const CliOutcome check =
        RunProgram(TVX_PYTHON, {TVX_CHECK_EVENTS, TVX_EVENT_SCHEMA, "--events", events.string()},
                   {}, dir_, std::chrono::seconds(60));
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_TRUE(check.out.empty()) << check.out;
  }

  static std::string StoredCount(const std::string& name) {
    // Counts stored releases under the admin login, with the name bound as a parameter. The count
    // comes back as text, so callers compare it with "0".
    return Sql(Login::kAdmin, "SELECT count(*) FROM tolvarex.release WHERE name = $1", {name})
        .Value();
  }

  // Scratch folder of the current test; empty when SetUp returned early.
  fs::path dir_;
};

TEST_F(LineCliTest, InitCreatesTheSchemaOnlyForItsOwnerAndThenLeavesItAsItIs) {
  // A database of its own, so the schema is created here rather than found.
  const std::string db = "tvx_cli_init_" + std::to_string(::getpid());
  // Dropping first clears a database that an earlier run with the same process id left behind, so
  // the CREATE cannot fail on it.
  ASSERT_TRUE(Sql(Login::kAdmin, "DROP DATABASE IF EXISTS " + db).ok);
  ASSERT_TRUE(Sql(Login::kAdmin, "CREATE DATABASE " + db).ok);
  const std::string admin = Conninfo(Login::kAdmin) + " dbname=" + db;
  const auto schemas = [&] {
    return Sql(admin, "SELECT count(*) FROM pg_namespace WHERE nspname = 'tolvarex'").Value();
  };

  // The station login goes first. Its init must exit 11 with a message about ownership, and the
  // count right after shows no schema was left behind.
  const CliOutcome station = LineAs(Conninfo(Login::kStation) + " dbname=" + db, {"line", "init"});
  EXPECT_EQ(station.status, 11) << station.err;
  EXPECT_TRUE(Contains(station.err, "permission denied") && Contains(station.err, "owner"))
      << station.err;
  EXPECT_EQ(schemas(), "0");

  // The owner's first run must report found_version 0 and changed true, and the schema_version it
  // reports must match what the version table now holds.
  const CliOutcome created = LineAs(admin, {"--json", "line", "init"});
  ASSERT_EQ(created.status, 0) << created.err;
  const auto first = Events(created, "line-schema");
  ASSERT_EQ(first.size(), 1u) << created.out;
  EXPECT_EQ(first[0]["found_version"], 0);
  EXPECT_EQ(first[0]["changed"], true);
  const int version = first[0]["schema_version"];
  EXPECT_EQ(Sql(admin, "SELECT version FROM tolvarex.tolvarex_schema").Value(),
            std::to_string(version));
  // migrated_at is kept so that the second run can be shown to have rewritten nothing.
  const std::string migratedAt =
      Sql(admin, "SELECT migrated_at FROM tolvarex.tolvarex_schema").Value();
  ExpectOfTheSchema(created.out);

  // A second init against the current schema exits 0, says the version was left as it is, and
  // leaves migrated_at unchanged.
  const CliOutcome again = LineAs(admin, {"line", "init"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(Contains(
      again.out, "schema version " + std::to_string(version) + " is current and was left as it is"))
      << again.out;
  EXPECT_EQ(Sql(admin, "SELECT migrated_at FROM tolvarex.tolvarex_schema").Value(), migratedAt);

  // Drops the per-run database so repeated runs do not pile them up.
  EXPECT_TRUE(Sql(Login::kAdmin, "DROP DATABASE " + db).ok);
}

TEST_F(LineCliTest, AReleaseIsListedWithTheSizeAndDigestOfItsFile) {
  const fs::path project = SavedProject("board.avj");
  // A 64-character length is what a SHA-256 digest takes in hex, so anything else means the tool
  // did not run.
  const std::string sha256 = Sha256Sum(project);
  ASSERT_EQ(sha256.size(), 64u);
  const auto size = static_cast<int64_t>(fs::file_size(project));
  // Unique names keep these releases apart from other tests on the shared server and from earlier
  // runs, since the end of this test shows a name is released once.
  const std::string name = Unique("board 1.0");
  const std::string byLogin = Unique("board 1.1");

  // --by sets the released_by name. The JSON run must emit exactly one released event, and its
  // sha256 and size must match the file.
  const CliOutcome released = LineAs(
      Login::kEngineer,
      {"--json", "line", "release", project.string(), "--name", name, "--by", "Erin Engineer"});
  ASSERT_EQ(released.status, 0) << released.err;
  const auto stored = Events(released, "released");
  ASSERT_EQ(stored.size(), 1u) << released.out;
  EXPECT_EQ(stored[0]["sha256"], sha256);
  EXPECT_EQ(stored[0]["size"], size);
  // Without --by the login is who released it.
  ASSERT_EQ(
      LineAs(Login::kEngineer, {"line", "release", project.string(), "--name", byLogin}).status, 0);

  // A station reads the list, naming the server by the environment this time.
  const CliOutcome listed =
      Tolvarex({"--json", "line", "releases"}, {{"TOLVAREX_LINE", Conninfo(Login::kStation)}});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::map<std::string, nlohmann::json> byName;
  // Keys the listing by release name, so releases made by other tests are present but only this
  // test's two names are looked at.
  for (const auto& e : Events(listed, "release")) byName[e["release_name"]] = e;
  ASSERT_TRUE(byName.count(name) && byName.count(byLogin)) << listed.out;
  EXPECT_EQ(byName[name]["sha256"], sha256);
  EXPECT_EQ(byName[name]["size"], size);
  EXPECT_EQ(byName[name]["released_by"], "Erin Engineer");
  // released_at must be a UTC ISO timestamp with exactly three fractional digits and a Z suffix.
  EXPECT_TRUE(std::regex_match(byName[name]["released_at"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")))
      << byName[name];
  // The release made without --by records the engineer login's name.
  EXPECT_EQ(byName[byLogin]["released_by"], LoginName(Login::kEngineer));
  // Both JSON runs' output is checked against the event schema in one pass.
  ExpectOfTheSchema(released.out + listed.out);

  // For people: one line per release with what the JSON holds.
  const CliOutcome table = LineAs(Login::kReader, {"line", "releases"});
  ASSERT_EQ(table.status, 0) << table.err;
  // The name followed by a space locates this release's row in the plain table; the row runs up to
  // the next newline.
  const size_t at = table.out.find(name + " ");
  ASSERT_NE(at, std::string::npos) << table.out;
  const std::string row = table.out.substr(at, table.out.find('\n', at) - at);
  // The size is searched with spaces on both sides, so its digits cannot match inside the digest
  // or another number.
  EXPECT_TRUE(Contains(row, " " + std::to_string(size) + " ") && Contains(row, sha256) &&
              Contains(row, "Erin Engineer"))
      << row;

  // A name is released once.
  const CliOutcome twice =
      LineAs(Login::kEngineer, {"line", "release", project.string(), "--name", name});
  // Releasing a name that is already taken exits 11, and stderr quotes the name.
  EXPECT_EQ(twice.status, 11);
  EXPECT_TRUE(Contains(twice.err, "released as \"" + name + "\" already")) << twice.err;
}

TEST_F(LineCliTest, AStationCannotReleaseAndIsToldTheServersReason) {
  const fs::path project = SavedProject("board.avj");
  const std::string name = Unique("by station");
  const CliOutcome run =
      LineAs(Login::kStation, {"--json", "line", "release", project.string(), "--name", name});
  // The server's refusal gives status 11, and its message names the tolvarex_engineer role that
  // the station login lacks.
  EXPECT_EQ(run.status, 11);
  EXPECT_TRUE(Contains(run.err, "permission denied") && Contains(run.err, "tolvarex_engineer"))
      << run.err;
  // Even a failed run ends with exactly one summary event, and it carries the same exit status.
  const auto summary = Events(run, "summary");
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0]["exit_status"], 11);
  // Nothing was stored under the name the station tried.
  EXPECT_EQ(StoredCount(name), "0");
}

TEST_F(LineCliTest, ADamagedProjectIsRefusedBeforeAnythingIsSent) {
  const fs::path good = SavedProject("board.avj");
  std::ifstream in(good, std::ios::binary);
  // Reads the whole saved file. More than 64 bytes are required, so byte 5 exists and half the
  // file is still a real prefix.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 64u);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> changed = bytes;
  // XOR with 0x5A flips four bits of byte 5, giving a file of the same length with different
  // content.
  changed[5] ^= 0x5A;
  const std::vector<Case> cases{
      {"an image byte changed", changed},
      {"cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2)},
      {"no project at all", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n'}},
  };
  // Every case overwrites the same damaged.avj, so only the current case's bytes are on disk when
  // the release runs.
  for (const Case& c : cases) {
    const fs::path file = dir_ / "damaged.avj";
    WriteBytes(file, c.bytes);
    const std::string name = Unique("damaged");
    const CliOutcome run =
        LineAs(Login::kEngineer, {"line", "release", file.string(), "--name", name});
    // Each kind of damage must exit with status 6 and leave no release stored under the fresh
    // name.
    EXPECT_EQ(run.status, 6) << c.what << ": " << run.err;
    EXPECT_EQ(StoredCount(name), "0") << c.what;
    // Checked before any connection: a server that is not there is never found missing.
    const CliOutcome offline =
        LineAs("host=127.0.0.1 port=" + std::to_string(ClosedPort()) + " dbname=x user=y",
               {"line", "release", file.string(), "--name", name});
    // Against the closed port the status is still 6, not the 10 the failures test expects when
    // nobody listens. This shows the file is rejected before any connection is tried.
    EXPECT_EQ(offline.status, 6) << c.what << ": " << offline.err;
  }
}

// Each failure that keeps a line command from the server has an exit status of its own, says
// what to do next, ends well within the connection's time-out and never shows a password.
TEST_F(LineCliTest, FailuresBeforeAnyCallHaveTheirOwnExitStatus) {
  // One closed port is shared by several cases; the cases append their own dbname and user where
  // they need them.
  const std::string closed = "host=127.0.0.1 port=" + std::to_string(ClosedPort());
  // A recognisable password that must never appear on stdout or stderr in any case.
  const std::string secret = "Sekr1t-77";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Env env;
    int status;
    std::vector<std::string> says;
  };
  // The table pairs each failure with its expected status and the texts stderr must hold: 9 for no
  // server named or a password in the connection string, 10 when nobody answers, and 11 for a
  // login the server rejects.
  const std::vector<Case> cases{
      {"no server named", {}, {}, 9, {"--line", "TOLVAREX_LINE"}},
      {"a password in --line",
       {"--line", closed + " dbname=x user=y password=" + secret},
       {},
       9,
       {"holds a password", ".pgpass"}},
      {"a password in a URI in TOLVAREX_LINE",
       {},
       {{"TOLVAREX_LINE", "postgresql://y:" + secret + "@127.0.0.1:1/x"}},
       9,
       {"holds a password", ".pgpass"}},
      {"nobody listening", {"--line", closed + " dbname=x user=y"}, {}, 10, {closed, "try again"}},
      {"a login the server does not know",
       {"--line", Conninfo(Login::kAdmin) + " user=tvx_cli_unknown"},
       {},
       11,
       {"user=tvx_cli_unknown", "administrator"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Each case's own options come first, followed by the same JSON listing command.
    args.insert(args.end(), {"--json", "line", "releases"});
    // Elapsed time is taken from the steady clock, so wall-clock changes cannot distort it.
    const auto start = std::chrono::steady_clock::now();
    const CliOutcome run = Tolvarex(args, c.env);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
    // Each failure must end within four seconds.
    EXPECT_LT(took, std::chrono::seconds(4)) << c.what;
    for (const std::string& text : c.says) {
      EXPECT_TRUE(Contains(run.err, text)) << c.what << ": no '" << text << "' in " << run.err;
    }
    // Both streams are searched together, so the password appears neither in the error text nor in
    // any JSON event.
    EXPECT_FALSE(Contains(run.out + run.err, secret)) << c.what;
    // A summary is expected even when the run never reached a server.
    const auto summary = Events(run, "summary");
    ASSERT_EQ(summary.size(), 1u) << c.what;
    EXPECT_EQ(summary[0]["exit_status"], c.status) << c.what;
  }
}

// Each row of a chip goes to the line server as it is committed here; a server that is away
// leaves the rows pending in this PC's record, and line sync sends them later, each once,
// also after an answer was lost on the way.
TEST_F(LineCliTest, RowsReachTheLineServerOnceAndWaitHereWhileItIsAway) {
  // A 4096-byte image of a fixed pattern: byte i is i*13+1 cut to 8 bits, so byte 2 is 27.
  std::vector<uint8_t> image(4096);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
  WriteBytes(dir_ / "image.bin", image);
  // A unique station name lets the server queries pick out only this test's rows.
  const std::string station = Unique("bench");
  const std::string record = (dir_ / "record.db").string();
  const std::string closed =
      "host=127.0.0.1 port=" + std::to_string(ClosedPort()) + " dbname=x user=y";
  // Programs the image through the simulated writer. It records into record.db under the station
  // and names the line server by the given connection string.
  const auto program = [&](const std::string& conninfo) {
    return Tolvarex({"--json", "--writer", "sim", "--sim-state", (dir_ / "writer.state").string(),
                     "--record", record, "--station", station, "--line", conninfo, "program",
                     (dir_ / "image.bin").string()});
  };
  // Reads the local record back with log --json and indexes its rows by row_uid.
  const auto local = [&] {
    std::map<std::string, nlohmann::json> rows;  // by row_uid
    const CliOutcome log = Tolvarex({"--json", "--record", record, "log"});
    EXPECT_EQ(log.status, 0) << log.err;
    for (const auto& e : Events(log, "row")) rows[e["row"]["row_uid"]] = e["row"];
    return rows;
  };
  // Reads this station's server rows, keyed by row_uid, with the other fields as text. A NULL
  // becomes "NULL", and time is formatted as UTC ISO with milliseconds so it compares directly
  // with the local time field.
  const auto onServer = [&] {
    std::map<std::string, std::vector<std::string>> rows;
    const auto answer = Sql(Login::kAdmin,
                            "SELECT row_uid, operation, image_sha256, result_code::text, "
                            "to_char(time AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') "
                            "FROM tolvarex.record_row WHERE station = $1",
                            {station});
    EXPECT_TRUE(answer.ok) << answer.error;
    for (const auto& r : answer.rows) {
      std::vector<std::string> fields;
      for (size_t i = 1; i < r.size(); ++i) fields.push_back(r[i].value_or("NULL"));
      rows[r[0].value_or("")] = fields;
    }
    return rows;
  };
  // Runs line sync against the given server, using the same local record the program runs wrote.
  const auto sync = [&](const std::string& conninfo) {
    return Tolvarex({"--json", "--record", record, "--line", conninfo, "line", "sync"});
  };

  // With the server online, no local row is pending. Each server row carries the same operation,
  // image digest, result code and time as its local copy.
  const CliOutcome online = program(Conninfo(Login::kStation));
  ASSERT_EQ(online.status, 0) << online.err;
  auto here = local();
  ASSERT_FALSE(here.empty());
  auto there = onServer();
  ASSERT_EQ(there.size(), here.size());
  for (const auto& [uid, row] : here) {
    EXPECT_EQ(row["pending"], false) << uid;
    ASSERT_TRUE(there.count(uid)) << uid;
    EXPECT_EQ(there[uid], (std::vector<std::string>{row["operation"], row["image_sha256"],
                                                    std::to_string(row["result_code"].get<int>()),
                                                    row["time"]}))
        << uid;
  }
  // The row count after the online run separates the offline run's rows from the earlier ones.
  const size_t first = here.size();

  // The chip passes and is counted as ever; only the server has to wait for its rows.
  const CliOutcome offline = program(closed);
  // The run still succeeds with the server away. stderr says rows are pending and names the
  // command that sends them.
  EXPECT_EQ(offline.status, 0) << offline.err;
  EXPECT_TRUE(Contains(offline.err, "pending") && Contains(offline.err, "tolvarex line sync"))
      << offline.err;
  here = local();
  ASSERT_GT(here.size(), first);
  size_t pending = 0;
  // The rows marked pending must be exactly those the offline run added, and the server must still
  // hold only the first batch.
  for (const auto& [uid, row] : here) pending += row["pending"] == true ? 1 : 0;
  EXPECT_EQ(pending, here.size() - first);
  EXPECT_EQ(onServer().size(), first);

  const CliOutcome stillAway = sync(closed);
  // A sync to the closed port exits 10 and leaves the rows pending for a later try.
  EXPECT_EQ(stillAway.status, 10) << stillAway.err;

  const CliOutcome sent = sync(Conninfo(Login::kStation));
  // A sync that reaches the server stores every pending row. It reports stored equal to that
  // count, nothing left pending, and the server now holds as many rows as the local record.
  ASSERT_EQ(sent.status, 0) << sent.err;
  auto synced = Events(sent, "line-sync");
  ASSERT_EQ(synced.size(), 1u);
  EXPECT_EQ(synced[0]["stored"], pending);
  EXPECT_EQ(synced[0]["pending"], 0);
  there = onServer();
  EXPECT_EQ(there.size(), here.size());
  for (const auto& [uid, row] : local()) EXPECT_EQ(row["pending"], false) << uid;

  // An upload whose answer never came back: the row is on the server and pending here.
  const CliOutcome lost =
      RunProgram(TVX_PYTHON,
                 {"-c",
                  "import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
                  "c.execute('UPDATE operations SET pending=1 WHERE id=(SELECT min(id) FROM "
                  "operations)'); c.commit()",
                  record},
                 {}, dir_);
  // The Python snippet sets pending=1 on the oldest operation in the SQLite record, as if its
  // upload had landed but the answer was lost.
  ASSERT_EQ(lost.status, 0) << lost.err;
  const CliOutcome again = sync(Conninfo(Login::kStation));
  ASSERT_EQ(again.status, 0) << again.err;
  synced = Events(again, "line-sync");
  ASSERT_EQ(synced.size(), 1u);
  // The server already has that row, so the sync stores nothing new and counts it under
  // stored_before. Pending drops to 0 and the server's row count does not change.
  EXPECT_EQ(synced[0]["stored"], 0);
  EXPECT_EQ(synced[0]["stored_before"], 1);
  EXPECT_EQ(synced[0]["pending"], 0);
  EXPECT_EQ(onServer().size(), here.size());
  // Output of all five JSON runs is checked against the schema in one pass.
  ExpectOfTheSchema(online.out + offline.out + stillAway.out + sent.out + again.out);
}

// The writers of a gang send their rows as they go, to the server the gang was given.
TEST_F(LineCliTest, AGangsRowsReachTheLineServer) {
  // An image of 4096 bytes all 0x5A. Each gang writer is simulated, named as sim: plus its own
  // state path.
  WriteBytes(dir_ / "image.bin", std::vector<uint8_t>(4096, 0x5A));
  const std::string station = Unique("gang");
  const std::string w1 = "sim:" + (dir_ / "w1").string();
  const std::string w2 = "sim:" + (dir_ / "w2").string();
  // This run is not in JSON, so only stderr is inspected; it must not mention pending rows, which
  // shows every row reached the server.
  const CliOutcome gang = Tolvarex({"--record", (dir_ / "record.db").string(), "--station", station,
                                    "--line", Conninfo(Login::kStation), "gang", "program",
                                    (dir_ / "image.bin").string(), "--writers", w1 + "," + w2});
  EXPECT_EQ(gang.status, 0) << gang.out << gang.err;
  EXPECT_FALSE(Contains(gang.err, "pending")) << gang.err;
  // Each server row is flattened into one string of writer path, operation and result code. ORDER
  // BY 1 sorts on that string, so the comparison does not depend on arrival order.
  const auto answer = Sql(Login::kAdmin,
                          "SELECT writer_path || ' ' || operation || ' ' || result_code "
                          "FROM tolvarex.record_row WHERE station = $1 ORDER BY 1",
                          {station});
  ASSERT_TRUE(answer.ok) << answer.error;
  std::vector<std::string> rows;
  for (const auto& r : answer.rows) rows.push_back(r[0].value_or(""));
  // Exactly one Program row with result 101 per writer, and no other rows for the station.
  EXPECT_EQ(rows, (std::vector<std::string>{w1 + " Program 101", w2 + " Program 101"}));
}

// The whole line's rows, read by any station: each as its own station stored it, through the
// filters the local record has.
TEST_F(LineCliTest, TheLinesLogHoldsEveryStationsRowsAsTheyWereStored) {
  // good.bin is 1024 bytes of 0x3C and other.bin differs only at byte 100, so verifying other.bin
  // against a chip programmed from good.bin fails.
  std::vector<uint8_t> image(1024, 0x3C);
  WriteBytes(dir_ / "good.bin", image);
  image[100] = 0x3D;
  WriteBytes(dir_ / "other.bin", image);
  const std::vector<std::string> stations = {Unique("east"), Unique("west")};
  std::map<std::string, nlohmann::json> stored;  // by row_uid, as each station's record has it
  // Each station has its own record and writer state. It programs good.bin and then fails a verify
  // against other.bin, so each stores rows with different results.
  for (const std::string& station : stations) {
    const std::string record = (dir_ / (station + ".db")).string();
    const std::vector<std::string> common = {"--json",
                                             "--writer",
                                             "sim",
                                             "--sim-state",
                                             (dir_ / (station + ".state")).string(),
                                             "--record",
                                             record,
                                             "--station",
                                             station,
                                             "--line",
                                             Conninfo(Login::kStation)};
    auto program = common;
    program.insert(program.end(), {"program", (dir_ / "good.bin").string()});
    ASSERT_EQ(Tolvarex(program).status, 0);
    auto verify = common;
    verify.insert(verify.end(), {"verify", (dir_ / "other.bin").string()});
    ASSERT_NE(Tolvarex(verify).status, 0);
    const CliOutcome log = Tolvarex({"--json", "--record", record, "log"});
    ASSERT_EQ(log.status, 0) << log.err;
    // Both stations' local rows are merged by row_uid into what the server's log has to show.
    for (const auto& e : Events(log, "row")) stored[e["row"]["row_uid"]] = e["row"];
  }
  // Each station made at least a program row and a verify row, so two stations give at least four.
  ASSERT_GE(stored.size(), 4u);

  // Other tests share the server: only these stations' rows are compared.
  const auto lineLog = [&](std::vector<std::string> more) {
    // log --line-server reads the server's rows instead of a local record; any filter arguments
    // are appended after it.
    std::vector<std::string> args = {"--json", "--line", Conninfo(Login::kStation), "log",
                                     "--line-server"};
    args.insert(args.end(), more.begin(), more.end());
    const CliOutcome log = Tolvarex(args);
    EXPECT_EQ(log.status, 0) << log.err;
    std::map<std::string, nlohmann::json> rows;
    for (auto e : Events(log, "row")) {
      const auto& station = e["row"]["station"];
      if (station != stations[0] && station != stations[1]) continue;
      // A row_uid seen twice in one listing would mean the server returned the same row more than
      // once.
      EXPECT_EQ(rows.count(e["row"]["row_uid"]), 0u) << e;
      rows[e["row"]["row_uid"]] = e["row"];
    }
    ExpectOfTheSchema(log.out);
    return rows;
  };
  const auto sameRows = [](std::map<std::string, nlohmann::json> rows) {
    // id is removed from every row before comparing, so every other field must match between the
    // server and the stations' records.
    for (auto& [uid, row] : rows) row.erase("id");
    return rows;
  };
  // Builds the expected set from the local rows with the same filter the command line asks for,
  // then removes id as on the server side.
  const auto expected = [&](const std::function<bool(const nlohmann::json&)>& keep) {
    std::map<std::string, nlohmann::json> rows;
    for (const auto& [uid, row] : stored) {
      if (keep(row)) rows[uid] = row;
    }
    return sameRows(rows);
  };

  EXPECT_EQ(sameRows(lineLog({})), expected([](const auto&) { return true; }));
  // --result fail must give exactly the rows whose result code is not 101, the code that passing
  // program runs store.
  EXPECT_EQ(sameRows(lineLog({"--result", "fail"})),
            expected([](const auto& row) { return row["result_code"] != 101; }));
  // The first ten characters of one stored row's time, its date, serve as --since. ISO timestamps
  // sort as strings, so >= on the string matches the date filter.
  const std::string now = stored.begin()->second["time"];
  EXPECT_EQ(sameRows(lineLog({"--since", now.substr(0, 10), "--result", "101"})),
            expected([&](const auto& row) {
              return row["result_code"] == 101 &&
                     row["time"].template get<std::string>() >= now.substr(0, 10);
            }));
  // With --until set to a date long before these rows were made, none of this test's rows is
  // listed.
  EXPECT_TRUE(lineLog({"--until", "2001-01-01"}).empty());

  // Asking for the server's log without --line exits 9.
  const CliOutcome unnamed = Tolvarex({"log", "--line-server"});
  EXPECT_EQ(unnamed.status, 9) << unnamed.err;
}

// A station programs a released project only as it was released, names it in every row, and
// refuses one it cannot fetch whole before anything reaches the writer.
TEST_F(LineCliTest, AReleasedProjectIsProgrammedOnlyAsReleased) {
  const fs::path project = SavedProject("board.avj");
  const std::string name = Unique("board 2.0");
  const std::string damaged = Unique("board 2.1");
  // Releases the same project twice. The admin then overlays a zero byte at position 40 of the
  // second release's stored content, so its bytes no longer hash to its recorded digest.
  for (const std::string& n : {name, damaged}) {
    ASSERT_EQ(LineAs(Login::kEngineer, {"line", "release", project.string(), "--name", n}).status,
              0);
  }
  // Changed on the server behind the release's back, as only its owner could.
  ASSERT_TRUE(Sql(Login::kAdmin,
                  "UPDATE tolvarex.release SET content = overlay(content placing '\\x00'::bytea "
                  "from 40) WHERE name = $1",
                  {damaged})
                  .ok);
  const std::string station = Unique("release");
  const std::string record = (dir_ / "record.db").string();
  // Prepends the options every run here shares: JSON output, the simulated writer with the named
  // state file, the record and the station.
  const auto run = [&](const std::string& state, std::vector<std::string> args) {
    args.insert(args.begin(), {"--json", "--writer", "sim", "--sim-state", (dir_ / state).string(),
                               "--record", record, "--station", station});
    return Tolvarex(args);
  };

  // Programming by release name fetches the project from the server under the station login.
  const CliOutcome programmed =
      run("writer.state", {"--line", Conninfo(Login::kStation), "program", "--release", name});
  ASSERT_EQ(programmed.status, 0) << programmed.err;
  // A separate verify of image.bin against the same writer state shows the chip holds the image
  // the project was saved from.
  const CliOutcome holds =
      Tolvarex({"--writer", "sim", "--sim-state", (dir_ / "writer.state").string(), "--no-record",
                "verify", (dir_ / "image.bin").string()});
  EXPECT_EQ(holds.status, 0) << holds.err;
  // The station must have exactly one server row, and it names the release in release_name.
  const auto onServer = Sql(Login::kAdmin,
                            "SELECT operation || ' ' || coalesce(release_name, 'NULL') FROM "
                            "tolvarex.record_row WHERE station = $1",
                            {station});
  ASSERT_TRUE(onServer.ok) << onServer.error;
  ASSERT_EQ(onServer.rows.size(), 1u);
  EXPECT_EQ(onServer.rows[0][0], "Program " + name);
  ExpectOfTheSchema(programmed.out);

  const std::string closed =
      "host=127.0.0.1 port=" + std::to_string(ClosedPort()) + " dbname=x user=y";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // Each refusal has its own status and message: 11 for a release the server does not know or
  // whose bytes fail the digest check, 2 for naming both a file and a release, 9 without a line
  // server, and 10 when the server does not answer.
  const std::vector<Case> cases{
      {"an unknown release",
       {"--line", Conninfo(Login::kStation), "program", "--release", Unique("nothing")},
       11,
       "no project is released"},
      {"a release whose bytes changed",
       {"--line", Conninfo(Login::kStation), "program", "--release", damaged},
       11,
       "does not match its SHA-256"},
      {"a release and a file",
       {"--line", Conninfo(Login::kStation), "program", (dir_ / "image.bin").string(), "--release",
        name},
       2,
       "give one"},
      {"no line server", {"auto", "--release", name}, 9, "--line"},
      {"the line server away", {"--line", closed, "verify", "--release", name}, 10, "try again"},
  };
  for (const Case& c : cases) {
    // Every case uses untouched.state, and the check that it does not exist afterwards stands for
    // the writer never having been used.
    const CliOutcome refused = run("untouched.state", c.args);
    EXPECT_EQ(refused.status, c.status) << c.what << ": " << refused.err;
    EXPECT_TRUE(Contains(refused.err, c.says)) << c.what << ": " << refused.err;
    EXPECT_FALSE(fs::exists(dir_ / "untouched.state")) << c.what << ": the writer was used";
    ExpectOfTheSchema(refused.out);
  }

  // A gang's writers each fetch and check it.
  const std::string w1 = "sim:" + (dir_ / "w1").string();
  const std::string w2 = "sim:" + (dir_ / "w2").string();
  // Both writers of a gang program the release, so the server must hold two passing rows for the
  // gang's station that name it.
  const CliOutcome gang = Tolvarex({"--record", record, "--station", station + "-gang", "--line",
                                    Conninfo(Login::kStation), "gang", "program", "--release", name,
                                    "--writers", w1 + "," + w2});
  EXPECT_EQ(gang.status, 0) << gang.out << gang.err;
  const auto gangRows = Sql(Login::kAdmin,
                            "SELECT count(*) FROM tolvarex.record_row WHERE station = $1 AND "
                            "release_name = $2 AND result_code = 101",
                            {station + "-gang", name});
  EXPECT_EQ(gangRows.Value(), "2");
}

// Serial numbers drawn from a series on the line server keep the counter's rules: a number
// whose chip failed before any byte went out is handed out again first, one whose chip failed
// later is spent, and a run that cannot draw one never touches the writer.
TEST_F(LineCliTest, SerialNumbersFromTheLineServerKeepTheCountersRules) {
  const std::string series = Unique("sn");
  // The series runs from 0x100 to 0x10F, since first and last are read as hex, and its text puts
  // the number in four upper-case hex digits after SN-.
  const CliOutcome created =
      LineAs(Login::kEngineer, {"--json", "line", "new-series", series, "--first", "100", "--last",
                                "10F", "--text", "SN-{n:04X}"});
  ASSERT_EQ(created.status, 0) << created.err;
  std::vector<uint8_t> image(0x4000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
  WriteBytes(dir_ / "image.bin", image);
  const std::string station = Unique("serials");
  const std::string record = (dir_ / "record.db").string();
  // Calls RunProgram directly so TOLVAREX_SIM_FAULTS can be set for each run; the good chips pass
  // an empty value.
  const auto program = [&](const std::string& state, const std::string& conninfo,
                           const std::string& faults) {
    return RunProgram(TVX_CLI_PATH,
                      {"--json", "--writer", "sim", "--sim-state", (dir_ / state).string(),
                       "--record", record, "--station", station, "--line", conninfo, "program",
                       (dir_ / "image.bin").string(), "--serial-series", series},
                      {{"TOLVAREX_SIM_FAULTS", faults}}, dir_);
  };
  // Only the first word of the number's state, as SerialState reports it, is compared.
  const auto state = [&](uint32_t number) {
    const std::string s = SerialState(series, number);
    return s.substr(0, s.find(' '));
  };
  // Returns the number of the first serial event whose outcome is taken, or a null JSON value when
  // there is none, which matches no expected number.
  const auto numberOf = [](const CliOutcome& run) {
    for (const auto& e : JsonLines(run.out)) {
      if (e["event"] == "serial" && e["serial_outcome"] == "taken") return e["serial_number"];
    }
    return nlohmann::json();
  };

  // Chips in order, each with its injected fault, expected status, the number drawn and that
  // number's end state. A good chip writes 0x100. With no writer nothing goes out, so 0x101 is
  // returned and the next chip redraws it. The unplug after 30 transfers spends 0x102, and the
  // next chip gets 0x103.
  const struct {
    const char* what;
    const char* faults;
    int status;
    uint32_t number;
    const char* after;
  } chips[] = {
      {"a good chip", "", 0, 0x100, "written"},
      {"no writer: nothing went out", "no-writer", 3, 0x101, "returned"},
      {"the returned number first", "", 0, 0x101, "written"},
      {"unplugged while programming", "unplug-after-transfers=30", 3, 0x102, "spent"},
      {"the next new number", "", 0, 0x103, "written"},
  };
  std::vector<std::string> outputs{created.out};
  for (const auto& chip : chips) {
    const CliOutcome run = program("writer.state", Conninfo(Login::kStation), chip.faults);
    EXPECT_EQ(run.status, chip.status) << chip.what << ": " << run.err;
    EXPECT_EQ(numberOf(run), chip.number) << chip.what << ": " << run.out;
    EXPECT_EQ(state(chip.number), chip.after) << chip.what;
    outputs.push_back(run.out);
  }
  // What the chip holds: the series' text, then the number little-endian, in the flash's last 16
  // bytes.
  ASSERT_EQ(Tolvarex({"--writer", "sim", "--sim-state", (dir_ / "writer.state").string(),
                      "--no-record", "dump", (dir_ / "flash.bin").string()})
                .status,
            0);
  // The dump was taken through the writer state the chips were programmed on, so its tail holds
  // the last chip's serial.
  std::ifstream dumped(dir_ / "flash.bin", std::ios::binary);
  const std::vector<uint8_t> flash((std::istreambuf_iterator<char>(dumped)), {});
  ASSERT_GE(flash.size(), 16u);
  // These are the last 16 bytes. For 0x103 the text reads SN-0103, and the number ends the block
  // little-endian as 03 01 00 00.
  const std::vector<uint8_t> serial(flash.end() - 16, flash.end());
  EXPECT_EQ(serial, (std::vector<uint8_t>{'S', 'N', '-', '0', '1', '0', '3', 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0x03, 0x01, 0x00, 0x00}));

  // The row that settled each number is on the server, with its outcome.
  const auto settled = Sql(Login::kAdmin,
                           "SELECT serial_number || ' ' || operation || ' ' || serial_outcome "
                           "FROM tolvarex.record_row WHERE serial_series = $1 ORDER BY id",
                           {series});
  ASSERT_TRUE(settled.ok) << settled.error;
  std::vector<std::string> rows;
  // The settling rows come in id order with numbers in decimal: 256 is 0x100, and 257 appears
  // twice because it was returned and then written. 258 is spent and 259 written.
  for (const auto& r : settled.rows) rows.push_back(r[0].value_or(""));
  EXPECT_EQ(rows, (std::vector<std::string>{"256 Verify written", "257 Erase returned",
                                            "257 Verify written", "258 Program spent",
                                            "259 Verify written"}));

  // No server: stopped before the writer, with a status of its own.
  const std::string closed =
      "host=127.0.0.1 port=" + std::to_string(ClosedPort()) + " dbname=x user=y";
  // Without the server no number can be drawn, so the run exits 12 before the writer and
  // untouched.state never appears.
  const CliOutcome away = program("untouched.state", closed, "");
  EXPECT_EQ(away.status, 12) << away.err;
  EXPECT_TRUE(Contains(away.err, "no serial number from the line server")) << away.err;
  EXPECT_FALSE(fs::exists(dir_ / "untouched.state"));
  outputs.push_back(away.out);

  // A gang's writers each draw their own.
  const std::string w1 = "sim:" + (dir_ / "w1").string();
  const std::string w2 = "sim:" + (dir_ / "w2").string();
  // A gang of two writers draws one number each, the next two after 0x103, and both end written.
  const CliOutcome gang =
      Tolvarex({"--record", record, "--station", station, "--line", Conninfo(Login::kStation),
                "gang", "program", (dir_ / "image.bin").string(), "--writers", w1 + "," + w2,
                "--serial-series", series});
  EXPECT_EQ(gang.status, 0) << gang.out << gang.err;
  EXPECT_EQ(state(0x104), "written");
  EXPECT_EQ(state(0x105), "written");
  std::string all;
  // All collected JSON outputs are checked against the schema together.
  for (const std::string& out : outputs) all += out;
  ExpectOfTheSchema(all);
}

// A lease lets a station program through an outage: its numbers are the server's all the same,
// settled when the rows arrive, and what is left goes back to the series on request.
TEST_F(LineCliTest, ALeasedBlockRidesThroughAnOutageAndGoesBackUnused) {
  // A new series with a unique name, from 0x200 to 0x2FF.
  const std::string series = NewSeries("lease", 0x200, 0x2FF);
  WriteBytes(dir_ / "image.bin", std::vector<uint8_t>(1024, 0x6B));
  const std::string station = Unique("leasing");
  const std::string record = (dir_ / "record.db").string();
  const std::string closed =
      "host=127.0.0.1 port=" + std::to_string(ClosedPort()) + " dbname=x user=y";
  const auto program = [&](const std::string& state, const std::string& conninfo,
                           std::vector<std::string> more) {
    std::vector<std::string> args = {"--json",
                                     "--writer",
                                     "sim",
                                     "--sim-state",
                                     (dir_ / state).string(),
                                     "--record",
                                     record,
                                     "--station",
                                     station,
                                     "--line",
                                     conninfo,
                                     "program",
                                     (dir_ / "image.bin").string(),
                                     "--serial-series",
                                     series};
    args.insert(args.end(), more.begin(), more.end());
    return Tolvarex(args);
  };
  // Unlike the previous test's helper, this returns the number of the first serial event whose
  // outcome is written.
  const auto numberOf = [](const CliOutcome& run) {
    for (const auto& e : JsonLines(run.out)) {
      if (e["event"] == "serial" && e["serial_outcome"] == "written") return e["serial_number"];
    }
    return nlohmann::json();
  };
  const auto state = [&](uint32_t number) {
    const std::string s = SerialState(series, number);
    return s.substr(0, s.find(' '));
  };

  // A lease of three takes 0x200 to 0x202. This chip uses 0x200, which ends written, and the other
  // two stay leased to the station.
  const CliOutcome first =
      program("writer.state", Conninfo(Login::kStation), {"--serial-lease", "3"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(numberOf(first), 0x200);
  EXPECT_EQ(state(0x200), "written");
  EXPECT_EQ(state(0x201), "leased");
  EXPECT_EQ(state(0x202), "leased");

  // The server away: the lease's numbers, lowest first, and the rows wait here.
  std::vector<std::string> outputs{first.out};
  // With the server away, each run takes the lowest leased number left, 0x201 and then 0x202, and
  // its row waits pending.
  for (const uint32_t expected : {0x201u, 0x202u}) {
    const CliOutcome away = program("writer.state", closed, {"--serial-lease", "3"});
    EXPECT_EQ(away.status, 0) << away.err;
    EXPECT_EQ(numberOf(away), expected);
    EXPECT_TRUE(Contains(away.err, "pending")) << away.err;
    outputs.push_back(away.out);
  }
  // A third offline run finds the lease used up and exits 12 before the writer. On the server
  // 0x201 still reads leased because its row has not arrived.
  const CliOutcome spentLease = program("untouched.state", closed, {"--serial-lease", "3"});
  EXPECT_EQ(spentLease.status, 12) << spentLease.err;
  EXPECT_TRUE(Contains(spentLease.err, "no number of a lease is left")) << spentLease.err;
  EXPECT_FALSE(fs::exists(dir_ / "untouched.state"));
  EXPECT_EQ(state(0x201), "leased");

  // The sync sends the waiting rows, and with them the server marks 0x201 and 0x202 written.
  const CliOutcome sync =
      Tolvarex({"--record", record, "--line", Conninfo(Login::kStation), "line", "sync"});
  ASSERT_EQ(sync.status, 0) << sync.err;
  EXPECT_EQ(state(0x201), "written");
  EXPECT_EQ(state(0x202), "written");

  // A gang's writers share one block.
  const std::string w1 = "sim:" + (dir_ / "w1").string();
  const std::string w2 = "sim:" + (dir_ / "w2").string();
  // A gang leases four numbers at once, 0x203 to 0x206. Its two writers use 0x203 and 0x204, so
  // 0x205 stays leased, while 0x207 lies outside the block.
  const CliOutcome gang =
      Tolvarex({"--record", record, "--station", station, "--line", Conninfo(Login::kStation),
                "gang", "program", (dir_ / "image.bin").string(), "--writers", w1 + "," + w2,
                "--serial-series", series, "--serial-lease", "4"});
  EXPECT_EQ(gang.status, 0) << gang.out << gang.err;
  EXPECT_EQ(state(0x203), "written");
  EXPECT_EQ(state(0x204), "written");
  EXPECT_EQ(state(0x205), "leased");
  EXPECT_EQ(state(0x207), "");

  // return-lease gives back the numbers still leased to the station, here 0x205 and 0x206, and its
  // event reports two.
  const CliOutcome given =
      Tolvarex({"--json", "--record", record, "--station", station, "--line",
                Conninfo(Login::kStation), "line", "return-lease", "--serial-series", series});
  ASSERT_EQ(given.status, 0) << given.err;
  const auto returned = Events(given, "lease-returned");
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_EQ(returned[0]["returned"], 2);
  outputs.push_back(given.out);
  EXPECT_EQ(state(0x205), "returned");
  EXPECT_EQ(state(0x206), "returned");
  // Handed out first again, and the station holds nothing more to give back.
  const CliOutcome next = program("writer.state", Conninfo(Login::kStation), {});
  EXPECT_EQ(numberOf(next), 0x205);
  // A second return-lease finds nothing left and reports zero.
  const CliOutcome again =
      Tolvarex({"--json", "--record", record, "--station", station, "--line",
                Conninfo(Login::kStation), "line", "return-lease", "--serial-series", series});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Events(again, "lease-returned")[0]["returned"], 0);
  outputs.push_back(again.out);

  // A damaged lease is not guessed at; a lease needs its series.
  std::ofstream(record + ".serial-lease") << "{\"leases\": [{\"station\": 1}]}";
  // The lease file beside the record, named by appending .serial-lease, now holds JSON that parses
  // but is not a usable lease. The run must call it damaged, exit 12 and leave the writer
  // untouched.
  const CliOutcome damaged =
      program("untouched.state", Conninfo(Login::kStation), {"--serial-lease", "3"});
  EXPECT_EQ(damaged.status, 12) << damaged.err;
  EXPECT_TRUE(Contains(damaged.err, "damaged")) << damaged.err;
  EXPECT_FALSE(fs::exists(dir_ / "untouched.state"));
  // --serial-lease without --serial-series is a usage error with status 2, reported before the
  // writer is used.
  const CliOutcome noSeries =
      Tolvarex({"--writer", "sim", "--sim-state", (dir_ / "untouched.state").string(), "program",
                (dir_ / "image.bin").string(), "--serial-lease", "3"});
  EXPECT_EQ(noSeries.status, 2) << noSeries.err;
  EXPECT_TRUE(Contains(noSeries.err, "--serial-series")) << noSeries.err;
  EXPECT_FALSE(fs::exists(dir_ / "untouched.state"));
  std::string all;
  for (const std::string& out : outputs) all += out;
  ExpectOfTheSchema(all);
}

}  // namespace
}  // namespace tolvarex::test
