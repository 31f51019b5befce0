// The production record's database: rows and their empty fields, the query filters, what an
// open refuses, several processes appending at once, and a process killed while it appends.
#include "record/production_record.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tolvarex::record {
namespace {

namespace fs = std::filesystem;

// Gives each test its own folder, named by process id and test name, with helpers to open the
// record, read its rows, and query the file with plain SQLite.
class ProductionRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("tvx_record_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first removes what an earlier run with the same process id left behind, so each
    // test starts with no file.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "production.db").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Opens with the given access, appending by default; a failed open logs the error and still
  // returns the null pointer.
  std::unique_ptr<ProductionRecord> Open(
      ProductionRecord::Access access = ProductionRecord::Access::kAppend) {
    std::string error;
    auto record = ProductionRecord::Open(path_, access, &error);
    EXPECT_TRUE(record) << error;
    return record;
  }
  // Collects every row the filter selects, in the order Query delivers them; a failed query fails
  // the test.
  static std::vector<RecordRow> All(const ProductionRecord& record,
                                    const RecordFilter& filter = {}) {
    std::vector<RecordRow> rows;
    std::string error;
    EXPECT_TRUE(record.Query(
        filter, [&](const RecordRow& r) { rows.push_back(r); }, &error))
        << error;
    return rows;
  }
  // One SQL value read with the plain SQLite API, as any other reader of the file would.
  std::string Pragma(const char* sql) const {
    sqlite3* db = nullptr;
    // Read-only, so checking a value never creates or changes the file.
    EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::string value;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
  }

  // Builds a row with fixed writer and part fields; the serial is absent unless given, and every
  // other optional field keeps its default.
  static RecordRow Row(const char* time, const char* operation, int32_t code,
                       std::optional<uint32_t> serial = {}) {
    RecordRow row;
    row.time = time;
    row.station = "station-1";
    row.writerPath = "sim:w1";
    row.writerSerial = "TVX-1";
    row.part = "TQ47R210A4E2";
    row.operation = operation;
    row.resultCode = code;
    row.serialNumber = serial;
    row.milliseconds = 12;
    return row;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(ProductionRecordTest, RowsComeBackWithEveryFieldAndTheirMissingValues) {
  auto record = Open();
  // An empty time lets the record stamp the row itself. The serial and checksum take the largest
  // values of their types, which must come back unchanged.
  RecordRow full = Row("", "Program", 101, 0xFFFFFFFFu);
  full.imageChecksum = 0xFFFF;
  // Quotes and a semicolon in the name must be stored as text, not run as SQL, and the table must
  // survive.
  full.imageName = "fw 'v1'; DROP TABLE operations;.hex";
  full.milliseconds = 86'400'000;
  full.rowUid = "0b7e8f5c-3f5a-4c1e-9d1a-2f6b8e0c4d21";
  full.operatorName = "Lin Wei";
  full.toolVersion = "1.1.0";
  full.libraryVersion = "1.1.0.0";
  full.imageSha256 = std::string(64, 'e');
  full.serialSeries = "A";
  full.serialText = "SN00001000";
  full.serialOutcome = "written";
  full.releaseName = "fw 2.1";
  full.resultText = "Pass";
  full.pending = true;
  ASSERT_TRUE(record->Append(full, nullptr));
  // Leaves every optional field empty, to check how missing values are stored and read.
  const RecordRow bare = Row("2024-05-31T14:03:07.250Z", "Check ID", 105);
  ASSERT_TRUE(record->Append(bare, nullptr));

  // Read back through a separate read-only open rather than the appending object.
  const auto rows = All(*Open(ProductionRecord::Access::kRead));
  ASSERT_EQ(rows.size(), 2u);
  // The bare row's explicit time sorts it before the one stamped now.
  const RecordRow& first = rows[0];
  EXPECT_EQ(first.time, bare.time);
  EXPECT_FALSE(first.imageChecksum);
  EXPECT_EQ(first.imageName, "");
  EXPECT_FALSE(first.serialNumber);
  EXPECT_EQ(first.resultCode, 105);
  const RecordRow& second = rows[1];
  // A stamped time has the same form as the bare row's: 24 characters ending in Z, like
  // 2024-05-31T14:03:07.250Z.
  EXPECT_EQ(second.time.size(), 24u);
  EXPECT_EQ(second.time.back(), 'Z');
  EXPECT_EQ(second.station, "station-1");
  EXPECT_EQ(second.writerPath, "sim:w1");
  EXPECT_EQ(second.writerSerial, "TVX-1");
  EXPECT_EQ(second.part, "TQ47R210A4E2");
  EXPECT_EQ(second.operation, "Program");
  EXPECT_EQ(second.imageChecksum, 0xFFFF);
  EXPECT_EQ(second.imageName, full.imageName);
  EXPECT_EQ(second.serialNumber, 0xFFFFFFFFu);
  EXPECT_EQ(second.milliseconds, 86'400'000);
  EXPECT_EQ(second.rowUid, full.rowUid);
  EXPECT_EQ(second.operatorName, full.operatorName);
  EXPECT_EQ(second.toolVersion, full.toolVersion);
  EXPECT_EQ(second.libraryVersion, full.libraryVersion);
  EXPECT_EQ(second.imageSha256, full.imageSha256);
  EXPECT_EQ(second.serialSeries, full.serialSeries);
  EXPECT_EQ(second.serialText, full.serialText);
  EXPECT_EQ(second.serialOutcome, full.serialOutcome);
  EXPECT_EQ(second.releaseName, full.releaseName);
  EXPECT_EQ(second.resultText, full.resultText);
  EXPECT_TRUE(second.pending);
  EXPECT_FALSE(first.pending);
  EXPECT_EQ(first.operatorName, "");
  EXPECT_EQ(Pragma("PRAGMA journal_mode"), "wal");
  // Empty strings are stored as NULL, not as empty text: only the bare row lacks an image name and
  // an operator.
  EXPECT_EQ(Pragma("SELECT count(*) FROM operations WHERE image_name IS NULL"), "1");
  EXPECT_EQ(Pragma("SELECT count(*) FROM operations WHERE operator_name IS NULL"), "1");
  // Schema version 2 and write-ahead journaling are what any SQLite reader of the file sees.
  EXPECT_EQ(Pragma("PRAGMA user_version"), "2");
}

// Rows the line server has not got yet: listed oldest first until marked stored, each identity
// once in the record.
TEST_F(ProductionRecordTest, PendingRowsAreListedUntilStored) {
  auto record = Open();
  const char* uids[] = {"00000000-0000-4000-8000-000000000001",
                        "00000000-0000-4000-8000-000000000002",
                        "00000000-0000-4000-8000-000000000003"};
  for (int i = 0; i < 3; ++i) {
    RecordRow row = Row("2026-12-17T08:00:00.000Z", "Program", 101, 0x100 + i);
    row.rowUid = uids[i];
    // Rows 0 and 2 are pending; row 1 is not.
    row.pending = i != 1;
    ASSERT_TRUE(record->Append(row, nullptr));
  }
  const auto pending = [&] {
    std::vector<std::string> seen;
    std::string error;
    EXPECT_TRUE(record->ForEachPending(
        [&](const RecordRow& r) {
          seen.push_back(r.rowUid);
          return true;
        },
        &error))
        << error;
    return seen;
  };
  EXPECT_EQ(pending(), (std::vector<std::string>{uids[0], uids[2]}));
  // Marking a row stored drops it from the pending list. Marking it again must succeed and leave
  // the list as it is.
  ASSERT_TRUE(record->MarkStored(uids[0], nullptr));
  ASSERT_TRUE(record->MarkStored(uids[0], nullptr));  // a repeated answer changes nothing
  EXPECT_EQ(pending(), (std::vector<std::string>{uids[2]}));

  RecordRow twin = Row("2026-12-17T08:00:01.000Z", "Verify", 101);
  twin.rowUid = uids[2];
  std::string error;
  // A second row with an identity already present is rejected by the UNIQUE constraint and adds
  // nothing, so the count stays 3.
  EXPECT_FALSE(record->Append(twin, &error));
  EXPECT_NE(error.find("UNIQUE"), std::string::npos) << error;
  EXPECT_EQ(All(*record).size(), 3u);
}

// A record of the first version: read as it is, and migrated in place by the first writer, with
// every row and every value kept.
TEST_F(ProductionRecordTest, AFirstVersionRecordIsReadAsItIsAndMigratedByItsFirstWriter) {
  // A first-version record holding nine rows, copied so the test may change it.
  fs::copy_file(TVX_RECORD_V1_FIXTURE, path_);
  const auto bytes = [&] {
    std::ostringstream all;
    all << std::ifstream(path_, std::ios::binary).rdbuf();
    return all.str();
  };
  const std::string original = bytes();
  // Joins the fields both versions share, so rows read before and after migration compare as
  // strings; absent numbers become "-".
  const auto rowText = [](const RecordRow& r) {
    return r.time + "|" + r.station + "|" + r.writerPath + "|" + r.part + "|" + r.operation + "|" +
           (r.imageChecksum ? std::to_string(*r.imageChecksum) : "-") + "|" + r.imageName + "|" +
           (r.serialNumber ? std::to_string(*r.serialNumber) : "-") + "|" +
           std::to_string(r.resultCode) + "|" + std::to_string(r.milliseconds);
  };
  std::vector<std::string> before;
  for (const RecordRow& r : All(*Open(ProductionRecord::Access::kRead))) {
    before.push_back(rowText(r));
    // Fields a first-version record lacks read as empty or false.
    EXPECT_EQ(r.toolVersion, "");
    EXPECT_EQ(r.imageSha256, "");
    EXPECT_FALSE(r.pending);
  }
  ASSERT_EQ(before.size(), 9u);
  EXPECT_EQ(before[2],
            "2026-12-17T07:45:49.788Z|line-a-3|sim:writer|TQ47R210B4E2|Program|31545|"
            "fw.bin|4096|101|7");
  // A read-only open, even with a full query, must leave the bytes unchanged and the version at 1.
  EXPECT_EQ(bytes(), original) << "reading changed the file";
  EXPECT_EQ(Pragma("PRAGMA user_version"), "1");

  {
    // The first append-mode open migrates the file to version 2; the block closes the record
    // before the file is checked.
    auto record = Open();
    ASSERT_TRUE(record);
    RecordRow added = Row("2026-12-17T08:00:00.000Z", "Program", 101, 0x1002);
    added.imageSha256 = std::string(64, '0');
    added.toolVersion = "1.1.0";
    ASSERT_TRUE(record->Append(added, nullptr));
  }
  EXPECT_EQ(Pragma("PRAGMA user_version"), "2");
  EXPECT_EQ(Pragma("PRAGMA integrity_check"), "ok");
  std::vector<std::string> after;
  std::vector<RecordRow> rows = All(*Open(ProductionRecord::Access::kRead));
  for (const RecordRow& r : rows) after.push_back(rowText(r));
  ASSERT_EQ(after.size(), 10u);
  // All nine old rows keep their order and values, and the added row comes last.
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.end() - 1), before);
  EXPECT_EQ(rows.back().imageSha256, std::string(64, '0'));
  EXPECT_EQ(rows.back().toolVersion, "1.1.0");
}

TEST_F(ProductionRecordTest, FiltersSelectBySerialTimeAndResult) {
  auto record = Open();
  const RecordRow rows[] = {
      Row("2024-05-30T23:59:59.999Z", "Program", 101, 0xA000),
      Row("2024-05-31T00:00:00.000Z", "Verify", 112, 0xA000),
      Row("2024-05-31T14:03:07.250Z", "Program", 101, 0xA001),
      Row("2024-05-31T14:03:59.999Z", "Erase", 105),
      Row("2024-05-31T14:04:00.000Z", "Program", 101, 0xA002),
      Row("2024-06-01T00:00:00.000Z", "Program", 120, 0xA003),
  };
  // Appended out of time order: a query still returns them oldest first.
  for (int i : {5, 0, 3, 1, 4, 2}) ASSERT_TRUE(record->Append(rows[i], nullptr));

  using R = RecordFilter::Result;
  // Builds a filter from a serial, inclusive time bounds, a result class, and a code that is used
  // only with kCode.
  const auto filter = [](std::optional<uint32_t> serial, const char* since, const char* until,
                         R result = R::kAny, int32_t code = 0) {
    RecordFilter f;
    f.serialNumber = serial;
    f.since = since;
    f.until = until;
    f.result = result;
    f.code = code;
    return f;
  };
  // A bound may stop at the day, minute, second or millisecond, and it covers that whole span.
  // Until 2024-05-31 keeps 23:59:59.999 of that day. Until 14:03 keeps row 3 at 14:03:59.999 but
  // not row 4 at 14:04:00.000. Since 14:03:07 takes row 2 at 14:03:07.250.
  const struct {
    const char* name;
    RecordFilter filter;
    std::vector<int> expected;  // indexes into rows
  } cases[] = {
      {"all", filter({}, "", ""), {0, 1, 2, 3, 4, 5}},
      {"serial", filter(0xA000, "", ""), {0, 1}},
      {"serial without rows", filter(0xB000, "", ""), {}},
      {"since a day", filter({}, "2024-05-31", ""), {1, 2, 3, 4, 5}},
      {"until a day holds all of it", filter({}, "", "2024-05-31"), {0, 1, 2, 3, 4}},
      {"one day", filter({}, "2024-05-31", "2024-05-31"), {1, 2, 3, 4}},
      {"until a minute", filter({}, "", "2024-05-31T14:03"), {0, 1, 2, 3}},
      {"since a second", filter({}, "2024-05-31T14:03:07", ""), {2, 3, 4, 5}},
      {"until a millisecond", filter({}, "", "2024-05-31T14:03:07.250"), {0, 1, 2}},
      {"pass", filter({}, "", "", R::kPass), {0, 2, 4}},
      {"fail", filter({}, "", "", R::kFail), {1, 3, 5}},
      {"code", filter({}, "", "", R::kCode, 105), {3}},
      {"serial and fail", filter(0xA000, "", "", R::kFail), {1}},
      {"a bound is a value, never SQL", filter({}, "9999' OR '1'='1", ""), {}},
  };
  // Rows are identified by time and operation, unique across the six, and compared in sequence, so
  // the oldest-first order is checked as well.
  for (const auto& c : cases) {
    std::vector<std::string> got, want;
    for (const RecordRow& r : All(*record, c.filter)) got.push_back(r.time + " " + r.operation);
    // kPass picks the code 101 rows here, kFail the 112, 105 and 120 rows, and the quoted bound,
    // compared as a plain value, sorts after every time.
    for (int i : c.expected) want.push_back(rows[i].time + " " + rows[i].operation);
    EXPECT_EQ(got, want) << c.name;
  }
}

TEST_F(ProductionRecordTest, OpenRefusesWhatIsNoRecordAndLeavesItAlone) {
  // Runs SQL on the path with plain SQLite to build databases that are not records.
  const auto sqlFile = [&](const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path_.c_str(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
  };
  const struct {
    const char* name;
    std::function<void()> make;
    ProductionRecord::Access access;
    const char* says;
  } cases[] = {
      {"missing, to read", [] {}, ProductionRecord::Access::kRead, "no production record"},
      {"empty file, to read", [&] { std::ofstream empty(path_); }, ProductionRecord::Access::kRead,
       "no production record"},
      {"text file",
       [&] { std::ofstream(path_) << "serial,number\n1,2\n"
                                  << std::string(600, 'x'); },
       ProductionRecord::Access::kAppend, "not a database"},
      {"another program's database", [&] { sqlFile("CREATE TABLE parts(name TEXT);"); },
       ProductionRecord::Access::kAppend, "not a production record"},
      {"a later version", [&] { sqlFile("CREATE TABLE operations(x);PRAGMA user_version=3;"); },
       ProductionRecord::Access::kAppend, "later version"},
      // A version number alone makes no record: the table and its columns must be the record's.
      {"another program's database with a version",
       [&] { sqlFile("CREATE TABLE operations(id INTEGER, what TEXT);PRAGMA user_version=1;"); },
       ProductionRecord::Access::kAppend, "not a production record"},
      {"a record with a table beside it",
       [&] {
         fs::copy_file(TVX_RECORD_V1_FIXTURE, path_);
         sqlFile("CREATE TABLE notes(x);");
       },
       ProductionRecord::Access::kRead, "not a production record"},

  };
  // Each case starts from an empty folder, and the file's bytes, if any, are saved for comparison
  // after the refused open.
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.make();
    const bool existed = fs::exists(path_);
    std::ostringstream before;
    if (existed) before << std::ifstream(path_, std::ios::binary).rdbuf();
    std::string error;
    EXPECT_FALSE(ProductionRecord::Open(path_, c.access, &error)) << c.name;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    // Every refusal names the path as well as the reason.
    EXPECT_NE(error.find(path_), std::string::npos) << c.name << ": " << error;
    // A refused open must neither create the file nor change it.
    EXPECT_EQ(fs::exists(path_), existed) << c.name;
    if (existed) {
      std::ostringstream after;
      after << std::ifstream(path_, std::ios::binary).rdbuf();
      EXPECT_EQ(after.str(), before.str()) << c.name;
    }
  }
  // A folder that does not exist is not made for an explicit file.
  std::string error;
  EXPECT_FALSE(ProductionRecord::Open((dir_ / "no" / "such.db").string(),
                                      ProductionRecord::Access::kAppend, &error));
  EXPECT_FALSE(fs::exists(dir_ / "no"));
}

// Writers leave their rows in the write-ahead log; a reading closes it into the file, so that
// the file copied alone, as people copy a database, holds them all.
TEST_F(ProductionRecordTest, AfterAReadTheFileAloneHoldsEveryRow) {
  {
    // Three rows from one append-mode open, closed at the end of the block.
    auto record = Open();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(record->Append(Row("", "Program", 101), nullptr));
  }
  // Copies only the main file, without its -wal and -shm files, and counts the rows a read-only
  // open finds in the copy; a copy that cannot be opened counts 0.
  const auto copiedRows = [&] {
    const fs::path copy = dir_ / "copy" / "production.db";
    fs::remove_all(copy.parent_path());
    fs::create_directories(copy.parent_path());
    fs::copy_file(path_, copy);
    std::string error;
    auto record = ProductionRecord::Open(copy.string(), ProductionRecord::Access::kRead, &error);
    return record ? All(*record).size() : 0u;
  };
  // Before any read, the main file alone holds fewer than 3 rows.
  EXPECT_LT(copiedRows(), 3u) << "the writers checkpoint at every close again";
  // This read-only open and query move the logged rows into the main file, so the next copy holds
  // all 3.
  ASSERT_EQ(All(*Open(ProductionRecord::Access::kRead)).size(), 3u);
  EXPECT_EQ(copiedRows(), 3u);
}

// Child processes append at once, as the writers of a gang run do; each waits its turn.
TEST_F(ProductionRecordTest, ProcessesAppendingAtOnceLoseNoRow) {
  constexpr int kProcesses = 4;
  constexpr int kRows = 60;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The first open of a fresh file races the others' opens: one makes the table.
      std::string error;
      auto record = ProductionRecord::Open(path_, ProductionRecord::Access::kAppend, &error);
      // The exit status carries the failures: 100 when the open fails, otherwise one per failed
      // append, so 0 means all 60 rows went in. _exit leaves without running the test framework's
      // exit handlers in the child.
      int failures = record ? 0 : 100;
      for (int i = 0; record && i < kRows; ++i) {
        // Serial p * 1000 + i encodes the process and its append order; for example, process 2's
        // fifth row is 2004.
        RecordRow row = Row("", "Program", 101, static_cast<uint32_t>(p * 1000 + i));
        if (!record->Append(row, &error)) ++failures;
      }
      ::_exit(failures);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Each child must exit normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  const auto rows = All(*Open(ProductionRecord::Access::kRead));
  ASSERT_EQ(rows.size(), static_cast<size_t>(kProcesses * kRows));
  std::vector<int> next(kProcesses, 0);
  for (const RecordRow& r : rows) {
    // Recovers the process from the serial and checks that its rows arrive as 0..59, in order,
    // none missing or repeated.
    const int p = static_cast<int>(*r.serialNumber / 1000);
    // Each process's rows in the order it appended them.
    EXPECT_EQ(static_cast<int>(*r.serialNumber % 1000), next[p]++);
  }
  // An integrity check through an append-mode open must report ok after the concurrent writes.
  EXPECT_EQ(Open()->IntegrityCheck(), "ok");
}

// A process of no gang of ours (a database tool left open on the file) that keeps the record
// locked is named, instead of a wait of kBusyTimeoutMs at every chip. Its sibling writers still
// wait for each other (above).
TEST_F(ProductionRecordTest, ALockOfAnotherRunIsNamed) {
  // Creates the record before the lock holder opens it.
  ASSERT_TRUE(Open());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t middle = ::fork();
  ASSERT_GE(middle, 0);
  if (middle == 0) {
    // Its parent leaves at once: the holder is no child of the test, as another run's are not.
    if (::fork() != 0) ::_exit(0);
    sqlite3* db = nullptr;
    // BEGIN IMMEDIATE takes the write lock, and the holder keeps it while it pauses.
    if (sqlite3_open(path_.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
      ::_exit(1);
    }
    const long self = ::getpid();
    // Sends its pid so the test can match it in the error text and kill the holder afterwards.
    if (::write(ready[1], &self, sizeof self) != sizeof self) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(middle, &status, 0), middle);
  long holder = 0;
  // Blocks until the holder has the lock; if the holder failed, every write end is closed, the
  // read hits end of file, and the assertion fails.
  ASSERT_EQ(::read(ready[0], &holder, sizeof holder), static_cast<ssize_t>(sizeof holder));
  ::close(ready[0]);
  std::string error;
  // The append must fail, and its error must carry the holder's pid.
  const bool appended = Open()->Append(Row("", "Program", 101, 1), &error);
  ::kill(static_cast<pid_t>(holder), SIGKILL);
  EXPECT_FALSE(appended);
  EXPECT_NE(error.find("locked by process " + std::to_string(holder)), std::string::npos) << error;
  // Once it is gone the record takes rows again.
  for (int i = 0; i < 200 && ::kill(static_cast<pid_t>(holder), 0) == 0; ++i) ::usleep(10000);
  // The loop above polls up to 200 times at 10 ms, about 2 seconds, for the killed holder to
  // disappear before this append.
  EXPECT_TRUE(Open()->Append(Row("", "Program", 101, 2), &error)) << error;
}

// A process killed at a random moment of its appends: every append it finished is there, at
// most the one under way is missing, nothing half-written, and the file opens for the next.
TEST_F(ProductionRecordTest, AWriterKilledMidAppendLosesAtMostThatRow) {
  // Kill points after 1, 7 and 23 confirmed rows.
  for (const int killAfter : {1, 7, 23}) {
    // Removes the database and its WAL and shared-memory files, so each round starts with a new
    // record.
    fs::remove(path_);
    fs::remove(path_ + "-wal");
    fs::remove(path_ + "-shm");
    // The parent creates the record before forking, so the child's open only appends.
    ASSERT_TRUE(Open());
    int confirmations[2];
    ASSERT_EQ(::pipe(confirmations), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(confirmations[0]);
      auto record = ProductionRecord::Open(path_, ProductionRecord::Access::kAppend, nullptr);
      for (uint32_t i = 0; record; ++i) {
        RecordRow row = Row("", "Program", 101, i);
        // 2000-byte names of a letter tied to the serial, so a row written only in part shows up
        // as a wrong name.
        row.imageName = std::string(2000, static_cast<char>('a' + i % 26));  // spans pages
        if (!record->Append(row, nullptr)) break;
        // The index is written only after Append returns, so every index read from the pipe is a
        // committed row.
        if (::write(confirmations[1], &i, sizeof i) != sizeof i) break;
      }
      ::_exit(1);
    }
    ::close(confirmations[1]);
    uint32_t confirmed = 0;
    int seen = 0;
    while (seen < killAfter &&
           ::read(confirmations[0], &confirmed, sizeof confirmed) == sizeof confirmed) {
      ++seen;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Confirmations already in the pipe count too: those rows were committed.
    uint32_t more = 0;
    while (::read(confirmations[0], &more, sizeof more) == sizeof more) confirmed = more;
    ::close(confirmations[0]);
    // The child must have confirmed killAfter rows before it was killed.
    ASSERT_EQ(seen, killAfter);

    auto record = Open();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->IntegrityCheck(), "ok");
    const auto rows = All(*record);
    // With c as the last confirmed index, rows 0..c must all be present, and the row in flight may
    // also have committed, so there are at most c + 2 rows. For example, killAfter 7 with nothing
    // more in the pipe gives c = 6, so 7 or 8 rows.
    ASSERT_GE(rows.size(), confirmed + 1u) << "a committed row is missing";
    EXPECT_LE(rows.size(), confirmed + 2u) << "more rows than were appended";
    for (size_t i = 0; i < rows.size(); ++i) {
      // Serials equal positions, so no row is missing in the middle, and each name must match its
      // serial's letter.
      EXPECT_EQ(rows[i].serialNumber, i);
      EXPECT_EQ(rows[i].imageName, std::string(2000, static_cast<char>('a' + i % 26)));
    }
    // The record must still take appends after the writer was killed.
    EXPECT_TRUE(record->Append(Row("", "Verify", 101), nullptr));
  }
}

}  // namespace
}  // namespace tolvarex::record
