/*
 * Finds the PostgreSQL server for the line tests, either through a scratch folder's env file or a
 * connection string in the environment, and keeps what it learns in one ServerState shared by the
 * whole process. SetUpTestSuite initialises the schema as administrator and creates one login per
 * test role with a random password. It writes those passwords, after the administrator's own
 * lines, to a password file of this process and points PGPASSFILE at it, so every later connection
 * made through Conninfo, Sql or ConnectAs finds its password there. When no server is found, the
 * reason goes into skip_ and each test skips; when the administrator cannot connect or initialise,
 * admin is cleared so each test fails instead.
 */
#include "line_server_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "line/row_uid.h"
#include "line/sha256.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::line {
namespace {

// Filled once by SetUpTestSuite. dir stays "" when the server came from TOLVAREX_TEST_LINE alone,
// and users maps each non-administrator Login to the role name made for this process.
struct ServerState {
  std::string dir;
  std::string admin;     // the socket connection string of the administrator
  std::string adminTcp;  // the same over 127.0.0.1
  std::string pgpass;    // this process's password file
  std::map<Login, std::string> users;
};

// A function-local static, so every suite in the process shares one instance; that is what lets
// SetUpTestSuite see the outcome of an earlier suite and return early.
ServerState& State() {
  static ServerState state;
  return state;
}

// DIR/env holds shell assignments: KEY='value'.
std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    // Only one pair of quotes around the whole value is stripped: KEY='a b' gives "a b", while
    // KEY=a'b is kept as it stands; a line without '=' was skipped above.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
      value = value.substr(1, value.size() - 2);
    }
    // A key that appears twice keeps its last value.
    values[line.substr(0, eq)] = value;
  }
  return values;
}

// A file that cannot be opened yields "", which SetUpTestSuite treats as no administrator lines.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of one key of a key=value connection string.
std::string ConninfoValue(const std::string& conninfo, const char* key) {
  std::string value;
  char* error = nullptr;
  // A string libpq cannot parse gives no options and leaves value "", as does a key that is absent
  // or has no value; the error text, if any, is freed either way.
  if (PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error)) {
    for (PQconninfoOption* o = options; o->keyword; ++o) {
      if (std::string(o->keyword) == key && o->val) value = o->val;
    }
    PQconninfoFree(options);
  }
  PQfreemem(error);
  return value;
}

// Whatever NewRowUid returns, with every '-' removed, so each login gets its own password.
std::string RandomPassword() {
  std::string password;
  for (char c : NewRowUid()) {
    if (c != '-') password.push_back(c);
  }
  return password;
}

}  // namespace

std::string LineServerTest::skip_;

void LineServerTest::SetUpTestSuite() {
  ServerState& state = State();
  // Runs once per process: a later suite finds admin set (the server is ready) or skip_ set (there
  // is none) and keeps that outcome.
  if (!state.admin.empty() || !skip_.empty()) return;
  if (const char* dir = std::getenv("TOLVAREX_TEST_LINE_DIR")) {
    const auto env = ReadEnvFile(std::string(dir) + "/env");
    // The folder exists but its env file names no server, so every test of the suite skips with
    // this reason.
    if (!env.count("TOLVAREX_TEST_LINE")) {
      skip_ = std::string("no line server in ") + dir +
              ": scripts/pg-scratch.sh found no PostgreSQL server programs (Debian "
              "postgresql-15)";
      return;
    }
    state.dir = dir;
    state.admin = env.at("TOLVAREX_TEST_LINE");
    // Without a TCP entry adminTcp stays "", and Conninfo(login, true) then yields no more than a
    // user key.
    state.adminTcp = env.count("TOLVAREX_TEST_LINE_TCP") ? env.at("TOLVAREX_TEST_LINE_TCP") : "";
    // Set before the ReadFile below so that file, and libpq for the administrator's connection,
    // use the folder's password file.
    setenv("PGPASSFILE", env.at("PGPASSFILE").c_str(), 1);
  } else if (const char* conninfo = std::getenv("TOLVAREX_TEST_LINE")) {
    state.admin = conninfo;
  } else {
    skip_ =
        "no line server: run these tests through ctest, or set TOLVAREX_TEST_LINE (and "
        "PGPASSFILE) to an administrator's connection";
    return;
  }

  // A password file of this process's own: the administrator's lines, then one pair per user.
  const char* original = std::getenv("PGPASSFILE");
  // The administrator's lines are copied first, so administrator connections still find their
  // password once PGPASSFILE points at the new file.
  std::string lines = original ? ReadFile(original) : "";
  // Without this, the first appended entry would be joined onto the file's last line.
  if (!lines.empty() && lines.back() != '\n') lines.push_back('\n');
  const std::string host = ConninfoValue(state.admin, "host");
  const std::string port = ConninfoValue(state.admin, "port");
  // The pid in the name keeps two test processes from writing the same file.
  state.pgpass = "/tmp/tvx-line-pgpass-" + std::to_string(::getpid());
  // The three arrays run in parallel: logins[i] becomes prefixes[i] plus the pid, as a member of
  // roles[i]; both station logins share one role.
  const Login logins[] = {Login::kStation, Login::kStation2, Login::kEngineer, Login::kReader};
  const char* roles[] = {"tolvarex_station", "tolvarex_station", "tolvarex_engineer",
                         "tolvarex_reader"};
  const char* prefixes[] = {"tvx_station_", "tvx_station2_", "tvx_engineer_", "tvx_reader_"};

  // The roles exist once the schema does.
  std::string error;
  auto admin = LineServer::Connect(state.admin, &error);
  if (!admin || !admin->Init(&error)) {
    // Clearing skip_ and admin makes SetUp fail every test through its assertion rather than skip
    // it.
    skip_.clear();
    state.admin.clear();
    ADD_FAILURE() << "the line server's administrator: " << error;
    return;
  }
  // The password goes as a parameter; the server quotes it into CREATE ROLE itself.
  const std::string createLogin =
      "CREATE FUNCTION pg_temp.tvx_login(login text, secret text, member_of text) RETURNS void"
      " LANGUAGE plpgsql AS $$ BEGIN"
      " EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE %I', login, secret, member_of);"
      " END $$";
  // pg_temp objects live only as long as this session, so the function has to be created and
  // called on this same connection.
  PGconn* conn = PQconnectdb(state.admin.c_str());
  PQclear(PQexec(conn, createLogin.c_str()));
  for (size_t i = 0; i < std::size(logins); ++i) {
    const std::string user = prefixes[i] + std::to_string(::getpid());
    const std::string password = RandomPassword();
    const char* values[] = {user.c_str(), password.c_str(), roles[i]};
    PGresult* result = PQexecParams(conn, "SELECT pg_temp.tvx_login($1, $2, $3)", 3, nullptr,
                                    values, nullptr, nullptr, 0);
    // Calling a void function through SELECT still returns one row, so success here is TUPLES_OK
    // and not COMMAND_OK.
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
      ADD_FAILURE() << "creating " << user << ": " << PQresultErrorMessage(result);
    }
    PQclear(result);
    // Recorded even if creation failed, so LoginName and Conninfo still have a name to give.
    state.users[logins[i]] = user;
    for (const std::string& at : {host, std::string("127.0.0.1")}) {
      lines += at + ":" + port + ":*:" + user + ":" + password + "\n";
    }
  }
  PQfinish(conn);
  // Mode 0600, since libpq ignores a password file that others can read; O_TRUNC empties a file
  // left over from an earlier process with the same pid.
  const int fd = ::open(state.pgpass.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::write(fd, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) {
    ADD_FAILURE() << "cannot write " << state.pgpass;
  }
  if (fd >= 0) ::close(fd);
  // From here on, every libpq connection in the process reads this file.
  setenv("PGPASSFILE", state.pgpass.c_str(), 1);
}

void LineServerTest::TearDownTestSuite() {
  // pgpass is only set once setup got far enough to name the file.
  if (!State().pgpass.empty()) ::unlink(State().pgpass.c_str());
}

void LineServerTest::SetUp() {
  // A skip reason wins; an empty admin without one means setup failed after finding a server.
  if (!skip_.empty()) GTEST_SKIP() << skip_;
  ASSERT_FALSE(State().admin.empty()) << "the line server could not be set up";
}

std::string LineServerTest::LoginName(Login login) {
  // Only kAdmin has a fixed name; at() throws for a login that setup never recorded.
  return login == Login::kAdmin ? "tolvarex_admin" : State().users.at(login);
}

std::string LineServerTest::Conninfo(Login login, bool tcp) {
  std::string conninfo = tcp ? State().adminTcp : State().admin;
  // A later key wins in a libpq connection string.
  if (login != Login::kAdmin) conninfo += " user=" + State().users.at(login);
  return conninfo;
}

std::unique_ptr<LineServer> LineServerTest::ConnectAs(Login login, bool tcp) {
  std::string error;
  // An EXPECT, so a failure is recorded but the caller still receives the null pointer and decides
  // for itself.
  auto server = LineServer::Connect(Conninfo(login, tcp), &error);
  EXPECT_TRUE(server) << error;
  return server;
}

SqlAnswer LineServerTest::Sql(Login login, const std::string& sql,
                              const std::vector<std::optional<std::string>>& params) {
  // Always over the socket connection string.
  return Sql(Conninfo(login), sql, params);
}

SqlAnswer LineServerTest::Sql(const std::string& conninfo, const std::string& sql,
                              const std::vector<std::optional<std::string>>& params) {
  SqlAnswer answer;
  // Each call opens and closes its own connection, so no transaction, lock or session object
  // carries over from one call to the next.
  PGconn* conn = PQconnectdb(conninfo.c_str());
  // A failed connection leaves ok false and rows empty, with libpq's message as the error.
  if (PQstatus(conn) != CONNECTION_OK) {
    answer.error = PQerrorMessage(conn);
    PQfinish(conn);
    return answer;
  }
  std::vector<const char*> values;
  // A nullopt becomes a null pointer, which libpq sends as SQL NULL.
  for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
  // Every parameter typed as text, so a statement need not use all it is given.
  constexpr Oid kTextType = 25;
  const std::vector<Oid> types(values.size(), kTextType);
  // Null lengths and formats mean every value goes, and every result comes back, as text.
  PGresult* result = PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), types.data(),
                                  values.data(), nullptr, nullptr, 0);
  const ExecStatusType status = PQresultStatus(result);
  // Both a command and a query count as success; a failed statement has no rows, so the loop below
  // adds nothing.
  answer.ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  if (!answer.ok) answer.error = PQresultErrorMessage(result);
  for (int row = 0; row < PQntuples(result); ++row) {
    auto& out = answer.rows.emplace_back();
    for (int column = 0; column < PQnfields(result); ++column) {
      // NULL is kept apart from an empty string: nullopt versus "".
      if (PQgetisnull(result, row, column)) {
        out.emplace_back();
      } else {
        out.emplace_back(PQgetvalue(result, row, column));
      }
    }
  }
  PQclear(result);
  PQfinish(conn);
  return answer;
}

std::string LineServerTest::Unique(const std::string& name) {
  static std::atomic<int> counter{0};
  // The counter is shared by every caller in the process and the pid tells processes apart: for
  // example, the third call, Unique("crowd") in process 4242, gives "crowd-4242-3".
  return name + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

std::string LineServerTest::NewSeries(const std::string& name, uint32_t first, uint32_t last,
                                      uint32_t step, const std::string& text) {
  const std::string unique = Unique(name);
  // Created through the engineer's login, as the station and reader roles are refused series
  // creation.
  auto engineer = ConnectAs(Login::kEngineer);
  std::string error;
  // A failure is recorded, but the name is still returned so the test goes on and fails where it
  // uses it.
  EXPECT_TRUE(engineer && engineer->CreateSeries({unique, first, last, step, text}, &error))
      << error;
  return unique;
}

LineRow LineServerTest::Row(const std::string& station, const std::string& time) {
  LineRow row;
  // A fresh uid on each call, so two rows built here are two distinct uploads.
  row.row_uid = NewRowUid();
  row.time = time;
  row.station = station;
  row.tool_version = "1.1.0.0";
  row.library_version = "1.1.0.0";
  row.writer_path = "sim:w1";
  row.writer_serial = "TVX-1";
  row.part = "TQ47R210A4E2";
  row.operation = "Program";
  row.image_name = "board.hex";
  const std::string image = "image";
  // The hex SHA-256 of the five bytes of "image", giving each row a well-formed digest.
  row.image_sha256 = Sha256Hex({reinterpret_cast<const uint8_t*>(image.data()), image.size()});
  row.image_checksum = 0x1234;
  row.result_code = TVX_RESULT_SUCCESS;
  row.result_text = "Program succeeded";
  row.milliseconds = 812;
  return row;
}

LineRow LineServerTest::SerialRow(const std::string& station, const std::string& series,
                                  uint32_t number, bool passed, bool returned) {
  LineRow row = Row(station);
  row.serial_series = series;
  row.serial_number = number;
  row.serial_text = "SN" + std::to_string(number);
  row.result_code = passed ? TVX_RESULT_SUCCESS : TVX_RESULT_FAIL;
  // The outcome follows the result: SerialRow(s, x, 7, false) gives a failed row whose number is
  // spent, and with returned set it is returned instead.
  row.serial_outcome = passed     ? SerialOutcome::kWritten
                       : returned ? SerialOutcome::kReturned
                                  : SerialOutcome::kSpent;
  return row;
}

std::string LineServerTest::SerialState(const std::string& series, uint32_t number) {
  // coalesce writes "-" when the number has no row uid yet, as in "drawn st-A -"; a number with no
  // row gives no rows, and Value then returns "".
  const SqlAnswer answer =
      Sql(Login::kAdmin,
          "SELECT state || ' ' || station || ' ' || coalesce(row_uid, '-')"
          " FROM tolvarex.serial_number WHERE series = $1 AND number = $2::bigint",
          {series, std::to_string(number)});
  EXPECT_TRUE(answer.ok) << answer.error;
  return answer.Value();
}

const std::string& LineServerTest::ServerDir() { return State().dir; }

bool LineServerTest::RestartServer() {
  // The script path and the folder are each put inside single quotes, so a space in either stays
  // part of one argument.
  const std::string command =
      std::string("bash '") + TVX_PG_SCRATCH + "' restart '" + State().dir + "'";
  // True only when the shell, and so the script, exits with status 0.
  return std::system(command.c_str()) == 0;
}

}  // namespace tolvarex::line
