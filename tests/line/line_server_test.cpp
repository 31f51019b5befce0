// The line's client against a real PostgreSQL server: the schema and its roles as a station,
// an engineer and a dashboard meet them, the serial number rules under many stations at once,
// rows stored exactly once, released projects checked on fetch, and a server that restarts.
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "line/line_schema.h"
#include "line/row_uid.h"
#include "line/sha256.h"
#include "line_server_fixture.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::line {
namespace {

using Numbers = std::vector<uint32_t>;

// Plain substring test, used to check error messages by a telling fragment rather than word for
// word.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Gathers rows in the order Query delivers them; a failed query is recorded and whatever came
// before the failure is returned.
std::vector<LineRow> All(LineServer& server, const LineFilter& filter) {
  std::vector<LineRow> rows;
  std::string error;
  EXPECT_TRUE(server.Query(
      filter, [&](const LineRow& row) { rows.push_back(row); }, &error))
      << error;
  return rows;
}

// Keeps the rows' order, so comparing uid lists also checks ordering.
std::vector<std::string> Uids(const std::vector<LineRow>& rows) {
  std::vector<std::string> uids;
  for (const LineRow& row : rows) uids.push_back(row.row_uid);
  return uids;
}

// ---- The schema ----

using LineSchemaTest = LineServerTest;

TEST_F(LineSchemaTest, InitCreatesOnceInOneGoAndRefusesANewerSchema) {
  // A database of its own, so the schema is created here rather than found.
  ASSERT_TRUE(Sql(Login::kAdmin, "DROP DATABASE IF EXISTS tolvarex_init_test").ok);
  // Dropped first, so a database left by an interrupted run is not found instead of created.
  ASSERT_TRUE(Sql(Login::kAdmin, "CREATE DATABASE tolvarex_init_test").ok);
  // The dbname key comes after the administrator's, so it is the one libpq uses.
  const std::string conninfo = Conninfo(Login::kAdmin) + " dbname=tolvarex_init_test";
  std::string error;
  {
    auto server = LineServer::Connect(conninfo, &error);
    ASSERT_TRUE(server) << error;
    // An empty database reports version 0, and a library call refuses with a message naming the
    // missing schema rather than an SQL error.
    EXPECT_EQ(server->SchemaVersion(&error), 0) << error;
    EXPECT_FALSE(server->Draw("s", "station", 1, &error));
    EXPECT_TRUE(Contains(error, "no Tolvarex schema yet")) << error;

    // Two administrators at once: the second waits and finds the work done.
    std::vector<std::string> errors(2);
    // Each thread writes only its own slot, so the vectors need no lock.
    std::vector<int> done(2, 0);
    std::vector<int> found(2, -1);
    std::vector<std::thread> inits;
    for (int i = 0; i < 2; ++i) {
      inits.emplace_back([&, i] {
        auto own = LineServer::Connect(conninfo, &errors[i]);
        // found receives the version Init saw when it began.
        done[i] = own && own->Init(&errors[i], &found[i]);
      });
    }
    for (auto& t : inits) t.join();
    EXPECT_TRUE(done[0] && done[1]) << errors[0] << " / " << errors[1];
    // Sorted because either thread may come first: one finds 0 and creates, the other waits and
    // finds the current version already in place.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{0, CurrentLineSchemaVersion()}));
    EXPECT_EQ(server->SchemaVersion(&error), CurrentLineSchemaVersion()) << error;

    const SqlAnswer objects =
        Sql(conninfo,
            "SELECT (SELECT string_agg(relname, ' ' ORDER BY relname) FROM pg_class c"
            "  JOIN pg_namespace n ON n.oid = c.relnamespace"
            "  WHERE n.nspname = 'tolvarex' AND c.relkind = 'r')"
            " || ' / ' || (SELECT string_agg(proname || ':' || prosecdef, ' ' ORDER BY proname)"
            "  FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
            "  WHERE n.nspname = 'tolvarex')");
    // Five tables and four functions, each function created as security definer (prosecdef true).
    EXPECT_EQ(objects.Value(),
              "record_row release serial_number serial_series tolvarex_schema / "
              "create_series:true draw_serials:true finish_serial:true return_lease:true");
    // Each function fixes its search path.
    EXPECT_EQ(Sql(conninfo,
                  "SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace"
                  " WHERE n.nspname = 'tolvarex'"
                  " AND proconfig = ARRAY['search_path=pg_catalog, pg_temp']")
                  .Value(),
              "4");
    // The escaped underscore in LIKE matches a literal underscore; the three group roles exist but
    // none may log in.
    EXPECT_EQ(Sql(conninfo,
                  "SELECT string_agg(rolname || ':' || rolcanlogin, ' ' ORDER BY rolname)"
                  " FROM pg_roles WHERE rolname LIKE 'tolvarex\\_%' AND rolname <> "
                  "'tolvarex_admin'")
                  .Value(),
              "tolvarex_engineer:false tolvarex_reader:false tolvarex_station:false");

    // Again: nothing is created, migrated or lost.
    const std::string before =
        Sql(conninfo, "SELECT migrated_at FROM tolvarex.tolvarex_schema").Value();
    // A series made before the second Init, so its survival shows that Init loses nothing.
    ASSERT_TRUE(server->CreateSeries({"kept", 1, 9, 1, ""}, &error)) << error;
    int again = -1;
    EXPECT_TRUE(server->Init(&error, &again)) << error;
    EXPECT_EQ(again, CurrentLineSchemaVersion());
    // An unchanged migrated_at shows the second Init rewrote nothing.
    EXPECT_EQ(Sql(conninfo, "SELECT migrated_at FROM tolvarex.tolvarex_schema").Value(), before);
    EXPECT_TRUE(server->FindSeries("kept", &error)) << error;

    // A schema from a later program is neither migrated nor used.
    ASSERT_TRUE(Sql(conninfo, "UPDATE tolvarex.tolvarex_schema SET version = 99").ok);
    // A version above the current one is refused by Init, and a new connection refuses on its
    // first use as well, so the check is not only in Init.
    EXPECT_FALSE(server->Init(&error));
    EXPECT_TRUE(Contains(error, "version 99, newer than this program's")) << error;
    auto later = LineServer::Connect(conninfo, &error);
    ASSERT_TRUE(later) << error;
    EXPECT_FALSE(later->FindSeries("kept", &error));
    EXPECT_TRUE(Contains(error, "update the program")) << error;
  }
  // Outside the block, so every LineServer on that database is gone; PostgreSQL refuses to drop a
  // database that still has connections.
  EXPECT_TRUE(Sql(Login::kAdmin, "DROP DATABASE tolvarex_init_test").ok);
}

// ---- Roles ----

using LineGrantsTest = LineServerTest;

// What each role may not do, tried with plain SQL as that role would: all permission denied,
// and afterwards everything is as it was.
TEST_F(LineGrantsTest, NoRoleChangesWhatIsStored) {
  // A drawn number, a stored row and a release give every case below something real to try to
  // change.
  const std::string series = NewSeries("grants", 1, 1000);
  auto station = ConnectAs(Login::kStation);
  auto engineer = ConnectAs(Login::kEngineer);
  ASSERT_TRUE(station && engineer);
  std::string error;
  const auto drawn = station->Draw(series, "grants-station", 1, &error);
  ASSERT_TRUE(drawn) << error;
  const LineRow row = SerialRow("grants-station", series, drawn->front(), true);
  ASSERT_EQ(station->Upload(row, &error), LineServer::UploadResult::kStored) << error;
  const std::vector<uint8_t> project = {1, 2, 3};
  const std::string release = Unique("grants-release");
  ASSERT_TRUE(engineer->Release(release, project, "Erin", &error)) << error;

  struct Case {
    Login who;
    const char* sql;
  };
  // Every statement gets the same three values: $1 a row uid, $2 the series, $3 the release; one
  // that uses fewer still runs, since Sql types all of them as text.
  const Case cases[] = {
      {Login::kStation, "UPDATE tolvarex.record_row SET result_code = 0 WHERE row_uid = $1"},
      {Login::kStation, "DELETE FROM tolvarex.record_row WHERE row_uid = $1"},
      {Login::kStation, "TRUNCATE tolvarex.record_row"},
      {Login::kStation,
       "INSERT INTO tolvarex.record_row (row_uid, time, station, tool_version, library_version,"
       " writer_path, writer_serial, part, operation, image_name, result_code, result_text,"
       " milliseconds, uploaded_by) SELECT $1, now(), 's', '', '', '', '', '', '', '', 0, '',"
       " 0, 'someone else'"},
      {Login::kStation, "UPDATE tolvarex.serial_series SET next_number = 1 WHERE name = $2"},
      {Login::kStation, "DELETE FROM tolvarex.serial_series WHERE name = $2"},
      {Login::kStation,
       "INSERT INTO tolvarex.serial_series (name, first_number, last_number, step, next_number)"
       " SELECT $2 || 'x', 0, 9, 1, 0"},
      {Login::kStation, "UPDATE tolvarex.serial_number SET state = 'returned' WHERE series = $2"},
      {Login::kStation, "DELETE FROM tolvarex.serial_number WHERE series = $2"},
      {Login::kStation,
       "INSERT INTO tolvarex.serial_number (series, number, state, station, drawn_by, drawn_at)"
       " SELECT $2, 999, 'returned', 's', 's', now()"},
      {Login::kStation, "SELECT tolvarex.create_series($2 || 'y', 0, 9, 1, '')"},
      {Login::kStation,
       "INSERT INTO tolvarex.release (name, content, sha256, released_by)"
       " SELECT $3 || 'z', '\\x00', repeat('0', 64), 's'"},
      {Login::kStation, "UPDATE tolvarex.tolvarex_schema SET version = 0"},
      {Login::kEngineer, "UPDATE tolvarex.record_row SET result_code = 0 WHERE row_uid = $1"},
      {Login::kEngineer, "DELETE FROM tolvarex.record_row WHERE row_uid = $1"},
      {Login::kEngineer, "UPDATE tolvarex.release SET content = '\\x00' WHERE name = $3"},
      {Login::kEngineer, "DELETE FROM tolvarex.release WHERE name = $3"},
      {Login::kEngineer, "UPDATE tolvarex.serial_series SET next_number = 1 WHERE name = $2"},
      {Login::kEngineer, "UPDATE tolvarex.serial_number SET state = 'returned' WHERE series = $2"},
      {Login::kReader,
       "INSERT INTO tolvarex.record_row (row_uid, time, station, tool_version, library_version,"
       " writer_path, writer_serial, part, operation, image_name, result_code, result_text,"
       " milliseconds) SELECT $1, now(), 's', '', '', '', '', '', '', '', 0, '', 0"},
      {Login::kReader, "UPDATE tolvarex.record_row SET result_code = 0 WHERE row_uid = $1"},
      {Login::kReader, "SELECT tolvarex.draw_serials($2, 'reader', 1)"},
      {Login::kReader, "SELECT tolvarex.finish_serial($2, 1, 'returned', 'grants-station', $1)"},
      {Login::kReader, "SELECT tolvarex.return_lease($2, 'grants-station', '{1}')"},
      {Login::kReader, "DELETE FROM tolvarex.release WHERE name = $3"},
  };
  // A uid nothing holds yet, so a wrongly allowed insert into record_row would not collide with
  // the stored row and would show up in the count below.
  const std::string fresh = NewRowUid();
  for (const Case& c : cases) {
    const std::string uid =
        Contains(c.sql, "INSERT INTO tolvarex.record_row") ? fresh : row.row_uid;
    const SqlAnswer answer = Sql(c.who, c.sql, {uid, series, release});
    EXPECT_FALSE(answer.ok) << LoginName(c.who) << ": " << c.sql;
    // Checked for permission denied in particular, so a statement failing for another reason, such
    // as a syntax error, does not pass.
    EXPECT_TRUE(Contains(answer.error, "permission denied")) << c.sql << ": " << answer.error;
  }

  // The result code is still the uploaded one, and uploaded_by names the station login that
  // uploaded it.
  EXPECT_EQ(Sql(Login::kAdmin,
                "SELECT result_code || ' ' || uploaded_by FROM tolvarex.record_row"
                " WHERE row_uid = $1",
                {row.row_uid})
                .Value(),
            "101 " + LoginName(Login::kStation));
  EXPECT_EQ(
      Sql(Login::kAdmin, "SELECT count(*) FROM tolvarex.record_row WHERE row_uid = $1", {fresh})
          .Value(),
      "0");
  // Number 1 is still written and still bound to the row.
  EXPECT_EQ(SerialState(series, 1), "written grants-station " + row.row_uid);
  // One draw from a series that starts at 1 with step 1 moved next_number to 2, and nothing moved
  // it back.
  EXPECT_EQ(
      Sql(Login::kAdmin, "SELECT next_number FROM tolvarex.serial_series WHERE name = $1", {series})
          .Value(),
      "2");
  // The release still fetches and equals the original bytes.
  const auto fetched = station->FetchRelease(release, &error);
  ASSERT_TRUE(fetched) << error;
  EXPECT_EQ(*fetched, project);
}

// What each role may do through the library, and what it is refused there.
TEST_F(LineGrantsTest, EachRoleDoesItsOwnWork) {
  const std::string series = NewSeries("roles", 1, 1000);
  auto station = ConnectAs(Login::kStation);
  auto engineer = ConnectAs(Login::kEngineer);
  auto reader = ConnectAs(Login::kReader);
  ASSERT_TRUE(station && engineer && reader);
  std::string error;
  // One hundred bytes of 0x5A as the project content.
  const std::vector<uint8_t> project(100, 0x5A);

  // A station draws, uploads, reads the record and fetches releases, but neither releases nor
  // creates series.
  const auto drawn = station->Draw(series, "roles-station", 1, &error);
  ASSERT_TRUE(drawn) << error;
  EXPECT_EQ(station->Upload(SerialRow("roles-station", series, drawn->front(), true), &error),
            LineServer::UploadResult::kStored)
      << error;
  EXPECT_FALSE(station->Release(Unique("roles-by-station"), project, "Sam", &error));
  // A refused release also names the role it would take, tolvarex_engineer.
  EXPECT_TRUE(Contains(error, "permission denied") && Contains(error, "tolvarex_engineer"))
      << error;
  EXPECT_FALSE(station->CreateSeries({Unique("by-station"), 1, 2, 1, ""}, &error));
  EXPECT_TRUE(Contains(error, "permission denied")) << error;

  // An engineer does all that and releases too.
  const std::string release = Unique("roles-release");
  EXPECT_TRUE(engineer->Release(release, project, "Erin", &error)) << error;
  // An engineer draws and uploads as a station would.
  const auto engineerDraw = engineer->Draw(series, "roles-engineer", 1, &error);
  ASSERT_TRUE(engineerDraw) << error;
  EXPECT_EQ(
      engineer->Upload(SerialRow("roles-engineer", series, engineerDraw->front(), true), &error),
      LineServer::UploadResult::kStored)
      << error;
  EXPECT_TRUE(station->FetchRelease(release, &error)) << error;

  // A reader reads everything and changes nothing.
  LineFilter filter;
  filter.serial_series = series;
  // Two rows carry this series: the station's and the engineer's.
  EXPECT_EQ(All(*reader, filter).size(), 2u);
  const auto releases = reader->ListReleases(&error);
  ASSERT_TRUE(releases) << error;
  EXPECT_TRUE(std::any_of(releases->begin(), releases->end(),
                          [&](const ReleaseInfo& r) { return r.name == release; }));
  EXPECT_TRUE(reader->FetchRelease(release, &error)) << error;
  EXPECT_TRUE(reader->FindSeries(series, &error)) << error;
  EXPECT_FALSE(reader->Draw(series, "roles-reader", 1, &error));
  EXPECT_TRUE(Contains(error, "permission denied")) << error;
  // Upload answers with an UploadResult rather than a bool, so a refusal shows as kFailed.
  EXPECT_EQ(reader->Upload(Row("roles-reader"), &error), LineServer::UploadResult::kFailed);
  EXPECT_TRUE(Contains(error, "permission denied")) << error;
  EXPECT_FALSE(reader->ConnectionLost()) << "a refusal is no lost connection";
  EXPECT_FALSE(reader->Release(Unique("roles-by-reader"), project, "Rae", &error));
  EXPECT_TRUE(Contains(error, "permission denied")) << error;
}

// ---- Connecting ----

using LineConnectTest = LineServerTest;

TEST_F(LineConnectTest, PasswordsStayOutOfStringsAndTexts) {
  std::string error;
  // A password in the connection string is refused before connecting; the error does not echo it
  // and points to the password file instead.
  EXPECT_FALSE(LineServer::Connect(Conninfo(Login::kStation) + " password=hunter2-9", &error));
  EXPECT_FALSE(Contains(error, "hunter2-9")) << error;
  EXPECT_TRUE(Contains(error, ".pgpass")) << error;

  // A login with no line in the password file: libpq's complaint, and where the password goes.
  ASSERT_TRUE(Sql(Login::kAdmin,
                  "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles"
                  " WHERE rolname = 'tvx_line_nopass') THEN"
                  " CREATE ROLE tvx_line_nopass LOGIN IN ROLE tolvarex_station; END IF; END $$")
                  .ok);
  // The role exists, but the fixture's file has no line for it, so libpq finds no password to
  // send.
  EXPECT_FALSE(LineServer::Connect(Conninfo(Login::kAdmin) + " user=tvx_line_nopass", &error));
  EXPECT_TRUE(Contains(error, "no password supplied") && Contains(error, "PGPASSFILE")) << error;
  EXPECT_TRUE(Contains(error, "user=tvx_line_nopass")) << error;

  // Nobody listening: the error names the connection, still without a password.
  EXPECT_FALSE(LineServer::Connect("host=127.0.0.1 port=1 user=nobody dbname=x", &error));
  // The description puts the keys in its own order and adds connect_timeout=5 to what the caller
  // gave.
  EXPECT_TRUE(Contains(error,
                       "cannot connect to the line server (user=nobody dbname=x "
                       "host=127.0.0.1 port=1 connect_timeout=5)"))
      << error;

  // Over TCP as well as the socket; Describe never holds the password libpq read from the file.
  auto tcp = ConnectAs(Login::kStation, true);
  ASSERT_TRUE(tcp);
  EXPECT_TRUE(Contains(tcp->Describe(), "host=127.0.0.1")) << tcp->Describe();
  EXPECT_FALSE(Contains(tcp->Describe(), "password")) << tcp->Describe();
  EXPECT_EQ(tcp->SchemaVersion(&error), CurrentLineSchemaVersion()) << error;
}

// What a caller does next depends on why no connection came about: fix the string, try again
// later, or get a login. Refusals with and without the password exchange, and no server at all.
TEST_F(LineConnectTest, AFailedConnectSaysWhetherAServerAnswered) {
  // The DO block creates the role only when missing, so reruns and the earlier test can share it.
  ASSERT_TRUE(Sql(Login::kAdmin,
                  "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles"
                  " WHERE rolname = 'tvx_line_nopass') THEN"
                  " CREATE ROLE tvx_line_nopass LOGIN IN ROLE tolvarex_station; END IF; END $$")
                  .ok);
  struct Case {
    const char* what;
    std::string conninfo;
    ConnectFailure failure;
  };
  // kSettings covers strings refused before any server is reached, kUnreachable no server
  // answering, and kRefused a server that answered and turned the connection down.
  const Case cases[] = {
      {"a password in the string", Conninfo(Login::kStation) + " password=x",
       ConnectFailure::kSettings},
      {"a service no file defines", "tvx_no_such_service", ConnectFailure::kSettings},
      {"nobody listening", "host=127.0.0.1 port=1 user=nobody dbname=x",
       ConnectFailure::kUnreachable},
      {"no password for the login", Conninfo(Login::kAdmin) + " user=tvx_line_nopass",
       ConnectFailure::kRefused},
      {"no such database", Conninfo(Login::kStation) + " dbname=tvx_no_such_db",
       ConnectFailure::kRefused},
      {"a host rule, before any password", Conninfo(Login::kAdmin, true) + " user=tvx_shut_out",
       ConnectFailure::kRefused},
      {"a station's login", Conninfo(Login::kStation), ConnectFailure::kNone},
  };
  for (const Case& c : cases) {
    // This case relies on the scratch server's host rules, so it is skipped when the server came
    // from TOLVAREX_TEST_LINE alone.
    if (c.conninfo.find("tvx_shut_out") != std::string::npos && ServerDir().empty()) continue;
    std::string error;
    // Anything but the answer, so a failure the library leaves unset is seen.
    ConnectFailure failure =
        c.failure == ConnectFailure::kNone ? ConnectFailure::kRefused : ConnectFailure::kNone;
    const auto server = LineServer::Connect(c.conninfo, &error, &failure);
    EXPECT_EQ(server != nullptr, c.failure == ConnectFailure::kNone) << c.what << ": " << error;
    // Compared as int so a mismatch prints as a number.
    EXPECT_EQ(static_cast<int>(failure), static_cast<int>(c.failure)) << c.what << ": " << error;
  }
  auto station = ConnectAs(Login::kStation);
  ASSERT_TRUE(station);
  // Login() gives the user the connection logged in as, here the fixture's station login.
  EXPECT_EQ(station->Login(), LoginName(Login::kStation));
}

// ---- Serial numbers ----

using LineSerialTest = LineServerTest;

TEST_F(LineSerialTest, ReturnedComeBackLowestFirstSpentAndAbandonedNever) {
  // Numbers 100 to 199 with step 1.
  const std::string series = NewSeries("reuse", 100, 199);
  auto station = ConnectAs(Login::kStation);
  ASSERT_TRUE(station);
  std::string error;
  Numbers first;
  for (int i = 0; i < 6; ++i) {
    const auto drawn = station->Draw(series, "st-A", 1, &error);
    ASSERT_TRUE(drawn) << error;
    first.insert(first.end(), drawn->begin(), drawn->end());
  }
  // Single draws from a fresh series give consecutive numbers from the first one.
  EXPECT_EQ(first, (Numbers{100, 101, 102, 103, 104, 105}));
  EXPECT_EQ(SerialState(series, 104), "drawn st-A -");

  // 100 passed, 102 failed after bytes went out, 101 and 103 failed before; 104 and 105 were
  // drawn by runs that died: never finished.
  struct Finish {
    uint32_t number;
    SerialOutcome outcome;
  };
  // The finishing order is shuffled, so reuse order below comes from the numbers themselves rather
  // than from when they came back.
  for (const Finish& f :
       {Finish{100, SerialOutcome::kWritten}, Finish{103, SerialOutcome::kReturned},
        Finish{102, SerialOutcome::kSpent}, Finish{101, SerialOutcome::kReturned}}) {
    EXPECT_TRUE(station->Finish(series, f.number, f.outcome, "st-A", "", &error)) << error;
  }
  Numbers next;
  for (int i = 0; i < 3; ++i) {
    const auto drawn = station->Draw(series, "st-B", 1, &error);
    ASSERT_TRUE(drawn) << error;
    next.insert(next.end(), drawn->begin(), drawn->end());
  }
  // Returned numbers come back lowest first (101, then 103), then the counter gives 106, since 100
  // to 105 were all drawn; spent 102 and still-drawn 104 and 105 are skipped.
  EXPECT_EQ(next, (Numbers{101, 103, 106}));
  // A reused number now belongs to the station that drew it again.
  EXPECT_EQ(SerialState(series, 101), "drawn st-B -");
  EXPECT_EQ(SerialState(series, 102), "spent st-A -");
  EXPECT_EQ(SerialState(series, 104), "drawn st-A -");

  // A lease takes returned numbers first, then fresh ones, in one go.
  EXPECT_TRUE(station->Finish(series, 106, SerialOutcome::kReturned, "st-B", "", &error)) << error;
  // A three-number draw takes returned 106 first, then fresh 107 and 108.
  const auto lease = station->Draw(series, "st-C", 3, &error);
  ASSERT_TRUE(lease) << error;
  EXPECT_EQ(*lease, (Numbers{106, 107, 108}));
  // Numbers of a multi-number draw are marked leased, while a single draw marked its number drawn.
  EXPECT_EQ(SerialState(series, 106), "leased st-C -");
}

TEST_F(LineSerialTest, UnusedLeasedNumbersGoBackAllOrNothing) {
  // Step 5, so the series runs 1, 6, 11, 16, and so on.
  const std::string series = NewSeries("lease", 1, 100, 5);
  auto station = ConnectAs(Login::kStation);
  ASSERT_TRUE(station);
  std::string error;
  const auto lease = station->Draw(series, "st-L", 6, &error);
  ASSERT_TRUE(lease) << error;
  ASSERT_EQ(*lease, (Numbers{1, 6, 11, 16, 21, 26}));
  // Two chips used the lease, one failed before any byte went out.
  EXPECT_TRUE(station->Finish(series, 1, SerialOutcome::kWritten, "st-L", "", &error)) << error;
  EXPECT_TRUE(station->Finish(series, 6, SerialOutcome::kSpent, "st-L", "", &error)) << error;
  EXPECT_TRUE(station->Finish(series, 16, SerialOutcome::kReturned, "st-L", "", &error)) << error;

  // Refused as a whole when any number is not an unused lease of that station.
  struct Case {
    const char* station;
    Numbers numbers;
  };
  // Each case pairs the valid 11 with one bad number, so the whole call stands or falls on the bad
  // one.
  const Case refused[] = {
      {"st-L", {11, 1}},   // 1 was written
      {"st-L", {11, 16}},  // 16 went back already
      {"st-L", {11, 99}},  // never drawn
      {"st-M", {11, 21}},  // another station's lease
  };
  for (const Case& c : refused) {
    EXPECT_FALSE(station->ReturnLease(series, c.station, c.numbers, &error)) << c.numbers.back();
    EXPECT_TRUE(Contains(error, "is not leased to station")) << error;
    // 11 is still leased after every refusal: nothing of a refused call happens.
    EXPECT_EQ(SerialState(series, 11), "leased st-L -") << "nothing of a refused call happens";
  }

  // The numbers come unsorted; the call takes them in any order.
  EXPECT_TRUE(station->ReturnLease(series, "st-L", Numbers{26, 11, 21}, &error)) << error;
  EXPECT_EQ(SerialState(series, 21), "returned st-L -");
  const auto again = station->Draw(series, "st-N", 3, &error);
  ASSERT_TRUE(again) << error;
  // The pool is now 11, 16, 21 and 26 (16 through Finish, the rest through ReturnLease), and a
  // draw of three takes the lowest three.
  EXPECT_EQ(*again, (Numbers{11, 16, 21}));
  const auto after = station->Draw(series, "st-N", 2, &error);
  ASSERT_TRUE(after) << error;
  // 26 is the last returned number; the counter stood at 31 after the six-number lease, so 31 is
  // the first fresh one.
  EXPECT_EQ(*after, (Numbers{26, 31}));
  // A spent number is never handed out again.
  EXPECT_EQ(SerialState(series, 6), "spent st-L -");
}

TEST_F(LineSerialTest, AnExhaustedSeriesRefusesWholeDraws) {
  const std::string series = NewSeries("short", 1, 10, 3, "SN-{n:04X}");  // 1, 4, 7, 10
  auto station = ConnectAs(Login::kStation);
  ASSERT_TRUE(station);
  std::string error;
  // Refused as a whole: five asked and four left, so nothing is drawn and the next draw of four
  // still gets them all.
  EXPECT_FALSE(station->Draw(series, "st-E", 5, &error));
  EXPECT_TRUE(Contains(error, "exhausted: 5 numbers asked, 4 left")) << error;
  const auto all = station->Draw(series, "st-E", 4, &error);
  ASSERT_TRUE(all) << error;
  EXPECT_EQ(*all, (Numbers{1, 4, 7, 10}));
  EXPECT_FALSE(station->Draw(series, "st-E", 1, &error));
  EXPECT_TRUE(Contains(error, "exhausted")) << error;
  // Running out is a refusal, not a lost connection.
  EXPECT_FALSE(station->ConnectionLost());

  // A returned number is still there to be had, and the series reads back whole.
  EXPECT_TRUE(station->Finish(series, 7, SerialOutcome::kReturned, "st-E", "", &error)) << error;
  const auto last = station->Draw(series, "st-E", 1, &error);
  ASSERT_TRUE(last) << error;
  // A returned number is still handed out although the counter is past the last number.
  EXPECT_EQ(*last, Numbers{7});
  const auto found = station->FindSeries(series, &error);
  ASSERT_TRUE(found) << error;
  EXPECT_EQ(found->first, 1u);
  EXPECT_EQ(found->last, 10u);
  EXPECT_EQ(found->step, 3u);
  // next is 13, one step of 3 past the last number 10.
  EXPECT_EQ(found->next, 13u);
  // The series' text pattern shows 10 as four hexadecimal digits.
  EXPECT_EQ(SerialText(*found, 10), "SN-000A");

  EXPECT_FALSE(station->Draw("no-such-series", "st-E", 1, &error));
  EXPECT_TRUE(Contains(error, "no serial series named")) << error;
  auto engineer = ConnectAs(Login::kEngineer);
  ASSERT_TRUE(engineer);
  // A second series with a taken name is refused.
  EXPECT_FALSE(engineer->CreateSeries({series, 1, 2, 1, ""}, &error));
  EXPECT_TRUE(Contains(error, "exists already")) << error;
}

TEST_F(LineSerialTest, AStationFinishesOnlyWhatItDrewAndOnlyOnce) {
  const std::string series = NewSeries("finish", 1, 100);
  auto station = ConnectAs(Login::kStation);
  auto other = ConnectAs(Login::kStation2);
  ASSERT_TRUE(station && other);
  std::string error;
  // A two-number draw leases 1 and 2 to st-F.
  ASSERT_EQ(station->Draw(series, "st-F", 2, &error), (Numbers{1, 2})) << error;
  const std::string uid = NewRowUid();
  ASSERT_TRUE(station->Finish(series, 1, SerialOutcome::kWritten, "st-F", uid, &error)) << error;
  // The same finish again (its answer was lost): done already, nothing changes.
  EXPECT_TRUE(station->Finish(series, 1, SerialOutcome::kWritten, "st-F", uid, &error)) << error;

  struct Case {
    LineServer* via;
    uint32_t number;
    SerialOutcome outcome;
    const char* station;
    std::string rowUid;
    const char* complaint;
  };
  // Ownership goes by station name, not by login: st-G is refused through either connection. A
  // number never drawn is refused, and a written number is refused whether it is returned or
  // written again with another row uid.
  const Case cases[] = {
      {other.get(), 2, SerialOutcome::kWritten, "st-G", "", "drawn by station \"st-F\""},
      {station.get(), 2, SerialOutcome::kWritten, "st-G", "", "drawn by station \"st-F\""},
      {station.get(), 50, SerialOutcome::kWritten, "st-F", "", "never drawn"},
      {station.get(), 1, SerialOutcome::kReturned, "st-F", uid, "already written"},
      {station.get(), 1, SerialOutcome::kWritten, "st-F", NewRowUid(), "already written"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.via->Finish(series, c.number, c.outcome, c.station, c.rowUid, &error))
        << c.number << " " << c.station;
    EXPECT_TRUE(Contains(error, c.complaint)) << error;
  }
  // After all the refusals, 1 is still written with the first uid and 2 is still leased.
  EXPECT_EQ(SerialState(series, 1), "written st-F " + uid);
  EXPECT_EQ(SerialState(series, 2), "leased st-F -");
}

// Eight stations draw at once, each on its own connection, and hand every tenth number back:
// no number is ever held by two, and every number the series gave out is accounted for.
TEST_F(LineSerialTest, ManyStationsAtOnceNeverShareOrLoseANumber) {
  constexpr int kStations = 8;
  constexpr int kDraws = 200;
  // Starts at 1000 with step 2; the range far exceeds the 1600 draws, so exhaustion never
  // interferes.
  const std::string series = NewSeries("crowd", 1000, 1000000, 2);
  std::vector<Numbers> written(kStations);
  std::vector<std::string> errors(kStations);
  std::vector<std::thread> stations;
  // Every thread waits here after connecting, so all draws start together and overlap as much as
  // they can.
  std::barrier start(kStations);
  for (int s = 0; s < kStations; ++s) {
    stations.emplace_back([&, s] {
      std::string error;
      auto server =
          LineServer::Connect(Conninfo(s % 2 ? Login::kStation : Login::kStation2), &error);
      // Reached before the null check, so a station that failed to connect still releases the
      // others from the barrier.
      start.arrive_and_wait();
      if (!server) {
        errors[s] = error;
        return;
      }
      const std::string name = "crowd-" + std::to_string(s);
      for (int i = 0; i < kDraws; ++i) {
        const auto drawn = server->Draw(series, name, 1, &error);
        if (!drawn || drawn->size() != 1) {
          errors[s] = error;
          return;
        }
        const uint32_t number = drawn->front();
        const SerialOutcome outcome =
            i % 10 == 0 ? SerialOutcome::kReturned : SerialOutcome::kWritten;
        if (!server->Finish(series, number, outcome, name, "", &error)) {
          errors[s] = error;
          return;
        }
        if (outcome == SerialOutcome::kWritten) written[s].push_back(number);
      }
    });
  }
  for (auto& t : stations) t.join();
  for (const std::string& e : errors) ASSERT_EQ(e, "");

  std::set<uint32_t> unique;
  size_t total = 0;
  for (const Numbers& numbers : written) {
    total += numbers.size();
    unique.insert(numbers.begin(), numbers.end());
  }
  // 8 stations times 200 draws times 9/10 gives 1440 written numbers.
  EXPECT_EQ(total, size_t{kStations} * kDraws * 9 / 10);
  // The set is as large as the total only if no number was written twice.
  EXPECT_EQ(unique.size(), total) << "a number was written by two stations";
  // Every number below the counter is written or back in the pool: none went astray.
  const SqlAnswer states =
      Sql(Login::kAdmin,
          "SELECT (SELECT next_number FROM tolvarex.serial_series WHERE name = $1) || ' ' ||"
          " count(*) FILTER (WHERE state = 'written') || ' ' ||"
          " count(*) FILTER (WHERE state = 'returned') || ' ' || count(*) || ' ' ||"
          " min(number) || ' ' || max(number)"
          " FROM tolvarex.serial_number WHERE series = $1",
          {series});
  ASSERT_TRUE(states.ok) << states.error;
  const uint32_t handedOut = static_cast<uint32_t>(total);  // returned ones were reused or wait
  std::istringstream in(states.Value());
  uint64_t next = 0, nWritten = 0, nReturned = 0, rows = 0, low = 0, high = 0;
  in >> next >> nWritten >> nReturned >> rows >> low >> high;
  EXPECT_EQ(nWritten, handedOut);
  // Every stored number is either written or returned; none is left drawn.
  EXPECT_EQ(nWritten + nReturned, rows) << "no number is left drawn";
  EXPECT_EQ(low, 1000u);
  // The numbers stored form an unbroken run from 1000 in steps of 2: for example, three rows 1000,
  // 1002 and 1004 give a high of 1000 + 2 × 2.
  EXPECT_EQ(high, 1000u + 2 * (rows - 1)) << "no gap in the numbers the series gave out";
  // The counter stands one step past the highest number given out.
  EXPECT_EQ(next, high + 2);
  EXPECT_EQ(*unique.begin(), 1000u);
}

// ---- The production record ----

using LineRecordTest = LineServerTest;

TEST_F(LineRecordTest, ARowIsStoredOnceHoweverOftenAndFromWhereverItComes) {
  const std::string series = NewSeries("once", 1, 1000);
  auto station = ConnectAs(Login::kStation);
  ASSERT_TRUE(station);
  std::string error;
  const auto drawn = station->Draw(series, "st-O", 1, &error);
  ASSERT_TRUE(drawn) << error;
  LineRow row = SerialRow("st-O", series, drawn->front(), true);
  EXPECT_EQ(station->Upload(row, &error), LineServer::UploadResult::kStored) << error;
  // A retry after a lost answer, even one whose row changed meanwhile: the first one counts.
  LineRow changed = row;
  changed.result_text = "changed";
  // Same uid with different content: kAlreadyStored, and the first version stays as it was.
  EXPECT_EQ(station->Upload(changed, &error), LineServer::UploadResult::kAlreadyStored) << error;
  EXPECT_EQ(Sql(Login::kAdmin,
                "SELECT count(*) || ' ' || min(result_text) FROM tolvarex.record_row"
                " WHERE row_uid = $1",
                {row.row_uid})
                .Value(),
            "1 Program succeeded");
  EXPECT_EQ(SerialState(series, drawn->front()), "written st-O " + row.row_uid);

  // The same rows from two connections at the same moment, as two syncs of one station would.
  constexpr int kRows = 40;
  const auto lease = station->Draw(series, "st-O", kRows, &error);
  ASSERT_TRUE(lease) << error;
  std::vector<LineRow> rows;
  for (uint32_t number : *lease) {
    // Multiples of 3 fail and their numbers are spent; all others pass.
    rows.push_back(SerialRow("st-O", series, number, number % 3 != 0));
  }
  // One count per UploadResult for each thread.
  std::vector<std::map<LineServer::UploadResult, int>> results(2);
  std::vector<std::string> errors(2);
  std::barrier start(2);
  std::vector<std::thread> syncs;
  for (int s = 0; s < 2; ++s) {
    syncs.emplace_back([&, s] {
      auto server =
          LineServer::Connect(Conninfo(s ? Login::kStation : Login::kStation2), &errors[s]);
      // The barrier is reused: once after connecting, then once after each row, so both threads
      // move through the 40 rows in lockstep.
      start.arrive_and_wait();
      for (int i = 0; server && i < kRows; ++i) {
        ++results[s][server->Upload(rows[i], &errors[s])];
        start.arrive_and_wait();  // each row goes out from both at once
      }
    });
  }
  for (auto& t : syncs) t.join();
  EXPECT_EQ(
      results[0][LineServer::UploadResult::kFailed] + results[1][LineServer::UploadResult::kFailed],
      0)
      << errors[0] << " / " << errors[1];
  // Each row went out twice, and exactly one of the two uploads stored it.
  EXPECT_EQ(
      results[0][LineServer::UploadResult::kStored] + results[1][LineServer::UploadResult::kStored],
      kRows);
  EXPECT_EQ(results[0][LineServer::UploadResult::kAlreadyStored] +
                results[1][LineServer::UploadResult::kAlreadyStored],
            kRows);
  const SqlAnswer counts = Sql(Login::kAdmin,
                               "SELECT count(*) || ' ' || count(DISTINCT row_uid) FROM"
                               " tolvarex.record_row WHERE serial_series = $1",
                               {series});
  // 41 rows: the single row from the start plus the 40, each uid once.
  EXPECT_EQ(counts.Value(), std::to_string(kRows + 1) + " " + std::to_string(kRows + 1));
  for (const LineRow& r : rows) {
    // Each number ends written or spent according to its row's result, bound to that row.
    const char* state = RowPassed(r) ? "written" : "spent";
    EXPECT_EQ(SerialState(series, *r.serial_number), std::string(state) + " st-O " + r.row_uid);
  }
}

TEST_F(LineRecordTest, ARowWhoseSerialCannotBeFinishedIsNotStored) {
  const std::string series = NewSeries("orphan", 1, 1000);
  auto station = ConnectAs(Login::kStation);
  ASSERT_TRUE(station);
  std::string error;
  // Number 1 is drawn to st-P, and the cases below are all checked against that.
  ASSERT_TRUE(station->Draw(series, "st-P", 1, &error)) << error;
  struct Case {
    LineRow row;
    const char* complaint;
  };
  // The cases are another station's claim, a number never drawn, and a series that does not exist,
  // which is reported as never drawn too.
  const Case cases[] = {
      {SerialRow("st-Q", series, 1, true), "drawn by station \"st-P\""},
      {SerialRow("st-P", series, 2, true), "never drawn"},
      {SerialRow("st-P", Unique("nowhere"), 1, true), "never drawn"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(station->Upload(c.row, &error), LineServer::UploadResult::kFailed);
    EXPECT_TRUE(Contains(error, c.complaint)) << error;
    // A refused finish leaves no row behind: storing the row and finishing its number succeed or
    // fail together.
    EXPECT_EQ(Sql(Login::kAdmin, "SELECT count(*) FROM tolvarex.record_row WHERE row_uid = $1",
                  {c.row.row_uid})
                  .Value(),
              "0");
  }
  // A row the client lets through but the server's checks refuse (a date that does not exist).
  LineRow badDate = Row("st-P", "2026-02-30T10:00:00.000Z");
  EXPECT_EQ(station->Upload(badDate, &error), LineServer::UploadResult::kFailed);
  EXPECT_TRUE(Contains(error, "out of range")) << error;
  EXPECT_FALSE(Contains(error, "INSERT")) << "no SQL in an error: " << error;
  // The refused uploads left number 1 drawn as before.
  EXPECT_EQ(SerialState(series, 1), "drawn st-P -");
}

TEST_F(LineRecordTest, RowsReadBackAsUploadedOldestFirstAndFiltered) {
  const std::string series = NewSeries("log", 500, 600);
  // Two unique station names, so the filters below never see other tests' rows.
  const std::string station1 = Unique("log-station");
  const std::string station2 = Unique("log-station");
  auto station = ConnectAs(Login::kStation);
  ASSERT_TRUE(station);
  std::string error;
  const auto numbers = station->Draw(series, station1, 2, &error);
  ASSERT_TRUE(numbers) << error;

  // Uploaded out of time order; every optional field once set and once not.
  LineRow full = SerialRow(station1, series, (*numbers)[0], true);
  full.time = "2026-12-16T10:00:00.001Z";
  full.operator_name = "Ana Lüdtke";
  full.release_name = "board-1.2";
  full.serial_text = "SN-000001F4";
  // A failed row whose number goes back to the pool.
  LineRow failed = SerialRow(station1, series, (*numbers)[1], false, true);
  failed.time = "2026-12-16T09:00:00.999Z";
  failed.result_text = "Verify failed at 0x00001000";
  // bare has no serial and no image.
  LineRow bare = Row(station2, "2026-12-17T00:00:00.000Z");
  bare.image_name.clear();
  bare.image_sha256.clear();
  bare.image_checksum.reset();
  bare.operation = "Erase";
  // Uploaded as full, bare, failed: not in time order.
  for (const LineRow* row : {&full, &bare, &failed}) {
    ASSERT_EQ(station->Upload(*row, &error), LineServer::UploadResult::kStored) << error;
  }

  LineFilter mine;
  mine.serial_series = series;
  const auto back = All(*station, mine);
  // Read back oldest first: failed comes before full although it was uploaded after it, and bare
  // has no series, so the filter leaves it out.
  ASSERT_EQ(Uids(back), (std::vector<std::string>{failed.row_uid, full.row_uid}));
  const LineRow& got = back[1];
  EXPECT_EQ(got.time, full.time);
  EXPECT_EQ(got.station, full.station);
  EXPECT_EQ(got.operator_name, full.operator_name);
  EXPECT_EQ(got.tool_version, full.tool_version);
  EXPECT_EQ(got.library_version, full.library_version);
  EXPECT_EQ(got.writer_path, full.writer_path);
  EXPECT_EQ(got.writer_serial, full.writer_serial);
  EXPECT_EQ(got.part, full.part);
  EXPECT_EQ(got.operation, full.operation);
  EXPECT_EQ(got.image_name, full.image_name);
  EXPECT_EQ(got.image_sha256, full.image_sha256);
  EXPECT_EQ(got.image_checksum, full.image_checksum);
  EXPECT_EQ(got.serial_series, full.serial_series);
  EXPECT_EQ(got.serial_number, full.serial_number);
  EXPECT_EQ(got.serial_text, full.serial_text);
  EXPECT_EQ(got.serial_outcome, SerialOutcome::kWritten);
  EXPECT_EQ(got.release_name, full.release_name);
  EXPECT_EQ(got.result_code, full.result_code);
  EXPECT_EQ(got.result_text, full.result_text);
  EXPECT_EQ(got.milliseconds, full.milliseconds);
  // The returned outcome survives the round trip, and fields never set come back nullopt.
  EXPECT_EQ(back[0].serial_outcome, SerialOutcome::kReturned);
  EXPECT_EQ(back[0].operator_name, std::nullopt);
  EXPECT_EQ(back[0].release_name, std::nullopt);
  // A returned number still records the row that returned it.
  EXPECT_EQ(SerialState(series, (*numbers)[1]), "returned " + station1 + " " + failed.row_uid);

  struct Case {
    const char* what;
    LineFilter filter;
    std::vector<std::string> uids;
  };
  // Builds a filter by applying the given edit to a default one.
  auto filter = [&](auto change) {
    LineFilter f;
    change(f);
    return f;
  };
  // since matches a time equal to the bound while until excludes it, so the same bound splits full
  // from failed; the day case combines both bounds with a station.
  const Case cases[] = {
      {"station",
       filter([&](LineFilter& f) { f.station = station1; }),
       {failed.row_uid, full.row_uid}},
      {"other station", filter([&](LineFilter& f) { f.station = station2; }), {bare.row_uid}},
      {"serial",
       filter([&](LineFilter& f) {
         f.serial_series = series;
         f.serial_number = (*numbers)[0];
       }),
       {full.row_uid}},
      {"passed",
       filter([&](LineFilter& f) {
         f.serial_series = series;
         f.result = LineFilter::Result::kPass;
       }),
       {full.row_uid}},
      {"failed",
       filter([&](LineFilter& f) {
         f.station = station1;
         f.result = LineFilter::Result::kFail;
       }),
       {failed.row_uid}},
      {"since, inclusive",
       filter([&](LineFilter& f) {
         f.station = station1;
         f.since = "2026-12-16T10:00:00.001Z";
       }),
       {full.row_uid}},
      {"until, exclusive",
       filter([&](LineFilter& f) {
         f.station = station1;
         f.until = "2026-12-16T10:00:00.001Z";
       }),
       {failed.row_uid}},
      {"a day",
       filter([&](LineFilter& f) {
         f.since = "2026-12-17T00:00:00.000Z";
         f.until = "2026-12-18T00:00:00.000Z";
         f.station = station2;
       }),
       {bare.row_uid}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Uids(All(*station, c.filter)), c.uids) << c.what;
  }
  LineFilter byStation;
  byStation.station = station2;
  const auto bareBack = All(*station, byStation);
  ASSERT_EQ(bareBack.size(), 1u);
  // A cleared digest comes back "" and a reset checksum as nullopt, as do the serial fields of a
  // row that had none.
  EXPECT_EQ(bareBack[0].image_sha256, "");
  EXPECT_EQ(bareBack[0].image_checksum, std::nullopt);
  EXPECT_EQ(bareBack[0].serial_number, std::nullopt);
  EXPECT_EQ(bareBack[0].serial_outcome, std::nullopt);

  LineFilter badBound;
  // A bound that is not a time is refused with an error naming it.
  badBound.since = "yesterday";
  EXPECT_FALSE(station->Query(
      badBound, [](const LineRow&) {}, &error));
  EXPECT_TRUE(Contains(error, "time bound")) << error;
}

// ---- Released projects ----

using LineReleaseTest = LineServerTest;

TEST_F(LineReleaseTest, AReleaseIsStoredOnceAndCheckedOnEveryFetch) {
  auto engineer = ConnectAs(Login::kEngineer);
  auto station = ConnectAs(Login::kStation);
  ASSERT_TRUE(engineer && station);
  // 300000 bytes in a pattern that does not repeat every 256 bytes, so a misplaced block would
  // change the content.
  std::vector<uint8_t> project(300000);
  for (size_t i = 0; i < project.size(); ++i) project[i] = static_cast<uint8_t>(i * 7 + i / 251);
  const std::string name = Unique("board 1.2");
  std::string error;
  ASSERT_TRUE(engineer->Release(name, project, "Erin Engineer", &error)) << error;

  const auto releases = station->ListReleases(&error);
  ASSERT_TRUE(releases) << error;
  const auto it = std::find_if(releases->begin(), releases->end(),
                               [&](const ReleaseInfo& r) { return r.name == name; });
  ASSERT_NE(it, releases->end());
  // The listing gives the hash, size and releaser, and a time in the line's format.
  EXPECT_EQ(it->sha256, Sha256Hex(project));
  EXPECT_EQ(it->size, static_cast<int64_t>(project.size()));
  EXPECT_EQ(it->released_by, "Erin Engineer");
  EXPECT_TRUE(IsLineTime(it->time)) << it->time;
  const auto fetched = station->FetchRelease(name, &error);
  ASSERT_TRUE(fetched) << error;
  EXPECT_EQ(*fetched, project);

  // Once only, whatever the bytes.
  EXPECT_FALSE(engineer->Release(name, std::vector<uint8_t>{1}, "Erin Engineer", &error));
  EXPECT_TRUE(Contains(error, "released as \"" + name + "\" already")) << error;
  EXPECT_EQ(station->FetchRelease(name, &error), project);

  EXPECT_FALSE(station->FetchRelease(Unique("never released"), &error));
  EXPECT_TRUE(Contains(error, "no project is released as")) << error;
  // Empty, leading space, a tab and 129 characters: each refused as a release name.
  for (const std::string& bad :
       {std::string(""), std::string(" lead"), std::string("tab\there"), std::string(129, 'n')}) {
    EXPECT_FALSE(engineer->Release(bad, project, "Erin", &error)) << bad;
    EXPECT_TRUE(Contains(error, "release name")) << error;
  }
  // Empty content is refused too.
  EXPECT_FALSE(engineer->Release(Unique("empty"), {}, "Erin", &error));
  EXPECT_TRUE(Contains(error, "empty")) << error;

  // Changed behind the line's back by someone with the owner's rights: one byte, same size.
  ASSERT_TRUE(
      Sql(Login::kAdmin,
          "UPDATE tolvarex.release SET content = set_byte(content, 1000, 0) WHERE name = $1",
          {name})
          .ok);
  EXPECT_FALSE(station->FetchRelease(name, &error));
  // The error names the stored hash, so the mismatch can be traced.
  EXPECT_TRUE(Contains(error, "does not match its SHA-256") &&
              Contains(error, "stored " + Sha256Hex(project)))
      << error;
}

// ---- The server going away ----

using LineRestartTest = LineServerTest;

TEST_F(LineRestartTest, AServerRestartedWhileIdleCostsNothing) {
  if (ServerDir().empty()) GTEST_SKIP() << "the server was not started by scripts/pg-scratch.sh";
  const std::string series = NewSeries("restart", 1, 1000);
  auto station = ConnectAs(Login::kStation);
  // A second connection over TCP, used after the restart for a query.
  auto tcp = ConnectAs(Login::kStation, true);
  ASSERT_TRUE(station && tcp);
  std::string error;
  const auto before = station->Draw(series, "st-R", 1, &error);
  ASSERT_TRUE(before) << error;
  const LineRow row = SerialRow("st-R", series, before->front(), true);
  ASSERT_EQ(station->Upload(row, &error), LineServer::UploadResult::kStored) << error;

  ASSERT_TRUE(RestartServer());
  // The next call on each old connection finds it dead before anything ran, reconnects once
  // and goes ahead.
  const auto after = station->Draw(series, "st-R", 1, &error);
  ASSERT_TRUE(after) << error;
  // The counter carried on past the restart: the next number after the first draw.
  EXPECT_EQ(*after, Numbers{before->front() + 1});
  LineFilter filter;
  filter.serial_series = series;
  EXPECT_EQ(Uids(All(*tcp, filter)), std::vector<std::string>{row.row_uid});
  EXPECT_EQ(SerialState(series, before->front()), "written st-R " + row.row_uid);
  auto fresh = ConnectAs(Login::kStation);
  ASSERT_TRUE(fresh);
  // A new connection uploading the same row gets kAlreadyStored, so the row survived the restart.
  EXPECT_EQ(fresh->Upload(row, &error), LineServer::UploadResult::kAlreadyStored) << error;
}

TEST_F(LineRestartTest, AConnectionCutInsideACallFailsClearlyAndStoresNothing) {
  if (ServerDir().empty()) GTEST_SKIP() << "the server was not started by scripts/pg-scratch.sh";
  const std::string series = NewSeries("cut", 1, 1000);
  auto station = ConnectAs(Login::kStation);
  ASSERT_TRUE(station);
  std::string error;
  // The first draw of the new series gives 1.
  ASSERT_EQ(station->Draw(series, "st-C", 1, &error), Numbers{1}) << error;

  // The administrator holds the series row, so the station's draw waits inside its transaction
  // until the server goes down under it.
  PGconn* admin = PQconnectdb(Conninfo(Login::kAdmin).c_str());
  ASSERT_EQ(PQstatus(admin), CONNECTION_OK);
  const char* values[] = {series.c_str()};
  // The lock taken inside this open transaction is held until the transaction or the connection
  // ends.
  PQclear(PQexec(admin, "BEGIN"));
  PGresult* held = PQexecParams(admin,
                                "SELECT 1 FROM tolvarex.serial_series WHERE name = $1"
                                " FOR UPDATE",
                                1, nullptr, values, nullptr, nullptr, 0);
  ASSERT_EQ(PQresultStatus(held), PGRES_TUPLES_OK);
  PQclear(held);

  std::optional<Numbers> cut;
  std::string cutError;
  std::thread draw([&] { cut = station->Draw(series, "st-C", 1, &cutError); });
  const std::string login = LoginName(Login::kStation);
  bool waiting = false;
  // Up to 200 checks 50 ms apart, about ten seconds, until the station's session shows as waiting
  // on a lock.
  for (int i = 0; i < 200 && !waiting; ++i) {
    waiting = Sql(Login::kAdmin,
                  "SELECT count(*) FROM pg_stat_activity WHERE usename = $1"
                  " AND wait_event_type = 'Lock'",
                  {login})
                  .Value() == "1";
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(waiting) << "the draw never waited for the lock";
  // The restart ends both the administrator's transaction and the station's waiting draw.
  EXPECT_TRUE(RestartServer());
  draw.join();
  // The administrator's connection died with the restart; finishing it releases what libpq still
  // holds.
  PQfinish(admin);

  EXPECT_FALSE(cut);
  // A cut inside a call marks the connection lost, unlike a refusal.
  EXPECT_TRUE(station->ConnectionLost());
  EXPECT_TRUE(Contains(cutError, "the connection to the line server (") &&
              Contains(cutError, "is lost") &&
              Contains(cutError, "nothing of this call was stored"))
      << cutError;
  // The message describes what happened, with no SQL text in it.
  EXPECT_FALSE(Contains(cutError, "SELECT")) << cutError;
  // Nothing of it was stored: the next draw, on a new connection, gets the number it would have.
  EXPECT_EQ(station->Draw(series, "st-C", 1, &error), Numbers{2}) << error;
  // The next call reconnected and succeeded, and the lost flag is cleared.
  EXPECT_FALSE(station->ConnectionLost());
  // Number 1 keeps the state it had; only the cut draw's work was lost.
  EXPECT_EQ(SerialState(series, 1), "drawn st-C -");
}

}  // namespace
}  // namespace tolvarex::line
