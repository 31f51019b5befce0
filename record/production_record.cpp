#include "record/production_record.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <vector>

#if defined(__linux__)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "record/record_time.h"

namespace tolvarex::record {
namespace {

// Raised with every change of the table's shape; a file of a later version is not touched.
constexpr int kSchemaVersion = 2;

// The first version's table. A new file gets it and then every later version's change, in the
// one transaction that creates it, so that a new file and a migrated one are alike.
constexpr const char* kCreateVersion1 =
    "CREATE TABLE operations ("
    " id INTEGER PRIMARY KEY,"
    " time TEXT NOT NULL,"
    " station TEXT NOT NULL,"
    " writer_path TEXT NOT NULL,"
    " writer_serial TEXT NOT NULL,"
    " part TEXT NOT NULL,"
    " operation TEXT NOT NULL,"
    " image_checksum INTEGER,"
    " image_name TEXT,"
    " serial_number INTEGER,"
    " result_code INTEGER NOT NULL,"
    " milliseconds INTEGER NOT NULL);"
    "CREATE INDEX operations_by_serial ON operations(serial_number);"
    "CREATE INDEX operations_by_time ON operations(time);";

// Version 2: what identifies a chip's contents and who made it, and the line server's upload.
// Added columns only, so every row of version 1 stays as it was.
constexpr const char* kMigrateTo2 =
    "ALTER TABLE operations ADD COLUMN row_uid TEXT;"
    "ALTER TABLE operations ADD COLUMN operator_name TEXT;"
    "ALTER TABLE operations ADD COLUMN tool_version TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE operations ADD COLUMN library_version TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE operations ADD COLUMN image_sha256 TEXT;"
    "ALTER TABLE operations ADD COLUMN serial_series TEXT;"
    "ALTER TABLE operations ADD COLUMN serial_text TEXT;"
    "ALTER TABLE operations ADD COLUMN serial_outcome TEXT;"
    "ALTER TABLE operations ADD COLUMN release_name TEXT;"
    "ALTER TABLE operations ADD COLUMN result_text TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE operations ADD COLUMN pending INTEGER NOT NULL DEFAULT 0;"
    "CREATE UNIQUE INDEX operations_by_row_uid ON operations(row_uid);"
    "CREATE INDEX operations_pending ON operations(id) WHERE pending <> 0;";

// The table's columns in each version, in their order: a file is a production record only when
// its one table has exactly these, whatever its user_version says.
const std::vector<std::string>& ColumnsOf(int version) {
  static const std::vector<std::string> first = {
      "id",          "time",        "station",        "writer_path", "writer_serial",
      "part",        "operation",   "image_checksum", "image_name",  "serial_number",
      "result_code", "milliseconds"};
  static const std::vector<std::string> second = [] {
    std::vector<std::string> all = first;
    for (const char* added : {"row_uid", "operator_name", "tool_version", "library_version",
                              "image_sha256", "serial_series", "serial_text", "serial_outcome",
                              "release_name", "result_text", "pending"}) {
      all.emplace_back(added);
    }
    return all;
  }();
  return version >= 2 ? second : first;
}

constexpr const char* kInsert =
    "INSERT INTO operations (time, station, writer_path, writer_serial, part, operation,"
    " image_checksum, image_name, serial_number, result_code, milliseconds, row_uid,"
    " operator_name, tool_version, library_version, image_sha256, serial_series, serial_text,"
    " serial_outcome, release_name, result_text, pending)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18,"
    " ?19, ?20, ?21, ?22)";

// A first-version file is read as it is, with the later columns empty: reading never migrates.
std::string SelectFor(int version, const char* where) {
  const char* later = version >= 2
                          ? "row_uid, operator_name, tool_version, library_version, image_sha256,"
                            " serial_series, serial_text, serial_outcome, release_name,"
                            " result_text, pending"
                          : "NULL, NULL, '', '', NULL, NULL, NULL, NULL, NULL, '', 0";
  return std::string(
             "SELECT id, time, station, writer_path, writer_serial, part, operation,"
             " image_checksum, image_name, serial_number, result_code, milliseconds, ") +
         later + " FROM operations " + where;
}

// Every condition is a bound value; NULL switches it off.
constexpr const char* kFiltered =
    "WHERE (?1 IS NULL OR serial_number = ?1)"
    " AND (?2 IS NULL OR time >= ?2)"
    " AND (?3 IS NULL OR substr(time, 1, length(?3)) <= ?3)"
    " AND (?4 = 0 OR (?4 = 1 AND result_code = 101) OR (?4 = 2 AND result_code <> 101)"
    "      OR (?4 = 3 AND result_code = ?5))"
    " ORDER BY time, id";

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  [[nodiscard]] sqlite3_stmt* get() const { return stmt_; }
  void Text(int index, const std::string& text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void TextOrNull(int index, const std::string& text) {
    if (text.empty()) {
      sqlite3_bind_null(stmt_, index);
    } else {
      Text(index, text);
    }
  }
  template <typename T>
  void IntOrNull(int index, const std::optional<T>& value) {
    if (value) {
      sqlite3_bind_int64(stmt_, index, static_cast<int64_t>(*value));
    } else {
      sqlite3_bind_null(stmt_, index);
    }
  }
  [[nodiscard]] std::string ColumnText(int column) const {
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text),
            static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
  }
  [[nodiscard]] bool IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

std::string Message(sqlite3* db) { return db != nullptr ? sqlite3_errmsg(db) : "out of memory"; }

// One row of a SelectFor statement.
RecordRow ReadRow(const Statement& select) {
  RecordRow row;
  sqlite3_stmt* s = select.get();
  row.id = sqlite3_column_int64(s, 0);
  row.time = select.ColumnText(1);
  row.station = select.ColumnText(2);
  row.writerPath = select.ColumnText(3);
  row.writerSerial = select.ColumnText(4);
  row.part = select.ColumnText(5);
  row.operation = select.ColumnText(6);
  if (!select.IsNull(7)) row.imageChecksum = static_cast<uint16_t>(sqlite3_column_int64(s, 7));
  row.imageName = select.ColumnText(8);
  if (!select.IsNull(9)) row.serialNumber = static_cast<uint32_t>(sqlite3_column_int64(s, 9));
  row.resultCode = static_cast<int32_t>(sqlite3_column_int64(s, 10));
  row.milliseconds = sqlite3_column_int64(s, 11);
  row.rowUid = select.ColumnText(12);
  row.operatorName = select.ColumnText(13);
  row.toolVersion = select.ColumnText(14);
  row.libraryVersion = select.ColumnText(15);
  row.imageSha256 = select.ColumnText(16);
  row.serialSeries = select.ColumnText(17);
  row.serialText = select.ColumnText(18);
  row.serialOutcome = select.ColumnText(19);
  row.releaseName = select.ColumnText(20);
  row.resultText = select.ColumnText(21);
  row.pending = sqlite3_column_int(s, 22) != 0;
  return row;
}

// Whether the file holds the record's one table with exactly the columns of version and no
// other table: what another program made is left to it, whatever its version number says.
bool HasRecordShape(sqlite3* db, int version) {
  std::vector<std::string> objects;
  {
    Statement list(db,
                   "SELECT type || ' ' || name FROM sqlite_schema"
                   " WHERE type = 'table' ORDER BY name");
    if (list.get() == nullptr) return false;
    while (sqlite3_step(list.get()) == SQLITE_ROW) objects.push_back(list.ColumnText(0));
  }
  if (objects != std::vector<std::string>{"table operations"}) return false;
  std::vector<std::string> columns;
  Statement info(db, "SELECT name FROM pragma_table_info('operations') ORDER BY cid");
  if (info.get() == nullptr) return false;
  while (sqlite3_step(info.get()) == SQLITE_ROW) columns.push_back(info.ColumnText(0));
  return columns == ColumnsOf(version);
}

#if defined(__linux__)
long ParentOf(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The name in brackets may hold blanks and brackets of its own.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 1));
  std::string state;
  long parent = 0;
  rest >> state >> parent;
  return parent;
}

std::string NameOf(long pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The process holding a write lock on the record, as the kernel lists it: the WAL write lock in
// the shared-memory file, or a writer's lock bytes of the database file itself. Read from
// /proc/locks because opening and closing the files here would drop SQLite's own locks.
long WriteLockHolder(const std::string& path) {
  struct Target {
    dev_t device;
    ino_t inode;
    unsigned long long first, last;
  };
  std::vector<Target> targets;
  struct stat info {};
  if (::stat((path + "-shm").c_str(), &info) == 0) {
    targets.push_back({info.st_dev, info.st_ino, 120, 120});
  }
  if (::stat(path.c_str(), &info) == 0) {
    targets.push_back({info.st_dev, info.st_ino, 0x40000000ull, 0x40000001ull});
  }
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string id, kind, mode, access, where, start, end;
    long pid = 0;
    fields >> id >> kind;
    if (kind == "->") continue;  // a process waiting for the lock, not holding it
    fields >> mode >> access >> pid >> where >> start >> end;
    if (kind != "POSIX" || access != "WRITE" || pid <= 0 || pid == ::getpid()) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    const unsigned long long from = std::strtoull(start.c_str(), nullptr, 10);
    const unsigned long long to = end == "EOF" ? ~0ull : std::strtoull(end.c_str(), nullptr, 10);
    for (const Target& t : targets) {
      if (::major(t.device) == major && ::minor(t.device) == minor && t.inode == inode &&
          from <= t.last && to >= t.first) {
        return pid;
      }
    }
  }
  return 0;
}

// A holder that is not part of this run: the writers of one gang run (siblings), their parent
// and this process's own children wait for each other as the rows come.
long ForeignWriteLockHolder(const std::string& path) {
  const long holder = WriteLockHolder(path);
  if (holder == 0) return 0;
  const long parent = ::getppid();
  const long holderParent = ParentOf(holder);
  if (holder == parent || holderParent == parent || holderParent == ::getpid()) return 0;
  return holder;
}
#else
long ForeignWriteLockHolder(const std::string&) { return 0; }
std::string NameOf(long) { return {}; }
#endif

}  // namespace

std::unique_ptr<ProductionRecord> ProductionRecord::Open(const std::string& path, Access access,
                                                         std::string* error) {
  const auto fail = [&](const std::string& text) {
    if (error != nullptr) *error = path + ": " + text;
    return nullptr;
  };
  if (path.empty()) return fail("no file name");
  // An absolute name never reads as an SQLite "file:" URI with options of its own.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return fail(ec.message());
  if (access == Access::kRead && !std::filesystem::exists(absolute, ec)) {
    return fail("no production record there");
  }
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX |
                    (access == Access::kAppend ? SQLITE_OPEN_CREATE : 0);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(absolute.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    const std::string text = Message(db);
    sqlite3_close_v2(db);
    return fail(text);
  }
  std::unique_ptr<ProductionRecord> record(new ProductionRecord(db, path));
  sqlite3_busy_handler(db, &ProductionRecord::OnBusy, record.get());
  sqlite3_extended_result_codes(db, 1);
  // Each command-line run is a process of its own: a checkpoint at every close would cost each
  // run more than its rows. Writers leave the log to the checkpoints of commits that find it
  // long; a reader, the last to close, folds it into the file, so that a copy of the file alone
  // after "tolvarex log" holds every row.
  if (access == Access::kAppend)
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

  // What the file holds is checked before anything is written to it: a file that is no
  // production record stays as it was.
  const auto shape = [db](int& version, int& tables) {
    version = tables = -1;
    Statement versionQuery(db, "PRAGMA user_version");
    if (versionQuery.get() != nullptr && sqlite3_step(versionQuery.get()) == SQLITE_ROW) {
      version = sqlite3_column_int(versionQuery.get(), 0);
    }
    Statement tableQuery(db, "SELECT count(*) FROM sqlite_schema");
    if (tableQuery.get() != nullptr && sqlite3_step(tableQuery.get()) == SQLITE_ROW) {
      tables = sqlite3_column_int(tableQuery.get(), 0);
    }
  };
  int version = -1, tables = -1;
  shape(version, tables);
  const bool fresh = version == 0 && tables == 0;
  if (version < 0 || tables < 0) return fail(Message(db));
  if (fresh && access == Access::kRead) return fail("no production record there (empty database)");
  if (version > kSchemaVersion) {
    return fail("a production record of a later version of this program (" +
                std::to_string(version) + ")");
  }
  // Another program's database that happens to carry a version number is no record either.
  if (!fresh && (version == 0 || !HasRecordShape(db, version))) {
    return fail("a database that is not a production record");
  }
  record->version_ = version;
  if (access == Access::kRead) return record;

  // The journal mode stays with the file; the sync level is this connection's.
  if (!record->Exec("PRAGMA journal_mode = WAL", error) ||
      !record->Exec("PRAGMA synchronous = FULL", error)) {
    return nullptr;
  }
  if (version == kSchemaVersion) return record;
  // Creating and migrating happen under the write lock, in one transaction: of two first
  // writers one does it and the other finds it done; a crash leaves the file as it was.
  if (!record->Exec("BEGIN IMMEDIATE", error)) return nullptr;
  // An error of Exec already names the file and the step.
  const auto abandon = [&] {
    record->Exec("ROLLBACK", nullptr);
    return nullptr;
  };
  shape(version, tables);
  if (version == 0 && tables == 0) {
    if (!record->Exec(kCreateVersion1, error)) return abandon();
    version = 1;
  } else if (version < 1 || version > kSchemaVersion || !HasRecordShape(db, version)) {
    abandon();
    return fail("a database that is not a production record");
  }
  if (version == 1 && !record->Exec(kMigrateTo2, error)) return abandon();
  if (!record->Exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str(), error) ||
      !record->Exec("COMMIT", error)) {
    return abandon();
  }
  record->version_ = kSchemaVersion;
  return record;
}

ProductionRecord::~ProductionRecord() { sqlite3_close_v2(db_); }

std::string ProductionRecord::Failure(const char* what) const {
  return path_ + ": " + what + ": " + Message(db_);
}

int ProductionRecord::OnBusy(void* self, int attempt) {
  auto& record = *static_cast<ProductionRecord*>(self);
  const auto now = std::chrono::steady_clock::now();
  if (attempt == 0) {
    record.busySince_ = now;
    record.foreignHolder_ = 0;
  }
  if (now - record.busySince_ >= std::chrono::milliseconds(kBusyTimeoutMs)) return 0;
  const long holder = ForeignWriteLockHolder(record.path_);
  if (holder != record.foreignHolder_) {
    record.foreignHolder_ = holder;
    record.foreignSince_ = now;
  } else if (holder != 0 &&
             now - record.foreignSince_ >= std::chrono::milliseconds(kForeignHoldMs)) {
    const std::string name = NameOf(holder);
    record.lockedBy_ = "locked by process " + std::to_string(holder) +
                       (name.empty() ? std::string() : " (" + name + ")") +
                       ", which is not writing chips of this run; close it and run again";
    return 0;
  }
  sqlite3_sleep(10);
  return 1;
}

bool ProductionRecord::Exec(const char* sql, std::string* error) const {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  if (error != nullptr) *error = Failure(sql);
  return false;
}

bool ProductionRecord::Append(const RecordRow& row, std::string* error) {
  lockedBy_.clear();
  if (!Exec("BEGIN IMMEDIATE", error)) {
    if (!lockedBy_.empty() && error != nullptr) *error = path_ + ": " + lockedBy_;
    return false;
  }
  Statement insert(db_, kInsert);
  bool ok = insert.get() != nullptr;
  if (ok) {
    insert.Text(1, row.time.empty() ? UtcNow() : row.time);
    insert.Text(2, row.station);
    insert.Text(3, row.writerPath);
    insert.Text(4, row.writerSerial);
    insert.Text(5, row.part);
    insert.Text(6, row.operation);
    insert.IntOrNull(7, row.imageChecksum);
    insert.TextOrNull(8, row.imageName);
    insert.IntOrNull(9, row.serialNumber);
    sqlite3_bind_int64(insert.get(), 10, row.resultCode);
    sqlite3_bind_int64(insert.get(), 11, row.milliseconds);
    insert.TextOrNull(12, row.rowUid);
    insert.TextOrNull(13, row.operatorName);
    insert.Text(14, row.toolVersion);
    insert.Text(15, row.libraryVersion);
    insert.TextOrNull(16, row.imageSha256);
    insert.TextOrNull(17, row.serialSeries);
    insert.TextOrNull(18, row.serialText);
    insert.TextOrNull(19, row.serialOutcome);
    insert.TextOrNull(20, row.releaseName);
    insert.Text(21, row.resultText);
    sqlite3_bind_int(insert.get(), 22, row.pending ? 1 : 0);
    ok = sqlite3_step(insert.get()) == SQLITE_DONE;
  }
  if (!ok) {
    if (error != nullptr) *error = Failure("adding a row");
    Exec("ROLLBACK", nullptr);
    return false;
  }
  if (!Exec("COMMIT", error)) {
    Exec("ROLLBACK", nullptr);
    return false;
  }
  return true;
}

bool ProductionRecord::Query(const RecordFilter& filter,
                             const std::function<void(const RecordRow&)>& each,
                             std::string* error) const {
  const std::string sql = SelectFor(version_, kFiltered);
  Statement select(db_, sql.c_str());
  if (select.get() == nullptr) {
    if (error != nullptr) *error = Failure("reading");
    return false;
  }
  select.IntOrNull(1, filter.serialNumber);
  select.TextOrNull(2, filter.since);
  select.TextOrNull(3, filter.until);
  sqlite3_bind_int(select.get(), 4, static_cast<int>(filter.result));
  sqlite3_bind_int64(select.get(), 5, filter.code);
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
    const RecordRow row = ReadRow(select);
    each(row);
  }
  if (step != SQLITE_DONE) {
    if (error != nullptr) *error = Failure("reading");
    return false;
  }
  return true;
}

bool ProductionRecord::ForEachPending(const std::function<bool(const RecordRow&)>& each,
                                      std::string* error) const {
  if (version_ < 2) return true;
  const std::string sql = SelectFor(version_, "WHERE pending <> 0 ORDER BY id");
  Statement select(db_, sql.c_str());
  if (select.get() == nullptr) {
    if (error != nullptr) *error = Failure("reading");
    return false;
  }
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
    if (!each(ReadRow(select))) return true;
  }
  if (step != SQLITE_DONE) {
    if (error != nullptr) *error = Failure("reading");
    return false;
  }
  return true;
}

bool ProductionRecord::MarkStored(const std::string& rowUid, std::string* error) {
  Statement update(db_, "UPDATE operations SET pending = 0 WHERE row_uid = ?1 AND pending <> 0");
  if (update.get() == nullptr) {
    if (error != nullptr) *error = Failure("marking a row stored");
    return false;
  }
  update.Text(1, rowUid);
  if (sqlite3_step(update.get()) != SQLITE_DONE) {
    if (error != nullptr) *error = Failure("marking a row stored");
    return false;
  }
  return true;
}

std::string ProductionRecord::IntegrityCheck() const {
  Statement check(db_, "PRAGMA integrity_check");
  if (check.get() == nullptr) return Message(db_);
  std::string found;
  while (sqlite3_step(check.get()) == SQLITE_ROW) {
    if (!found.empty()) found += "\n";
    found += check.ColumnText(0);
  }
  return found.empty() ? Message(db_) : found;
}

}  // namespace tolvarex::record

namespace tolvarex::record {
namespace {

// A statement that failed to prepare or to step says so the way every read does.
bool StepAll(const Statement& s, const std::function<void()>& each) {
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(s.get())) == SQLITE_ROW) each();
  return step == SQLITE_DONE;
}

int64_t Int(const Statement& s, int column) { return sqlite3_column_int64(s.get(), column); }

}  // namespace

bool ProductionRecord::NewestId(int64_t* id, std::string* error) const {
  Statement select(db_, "SELECT coalesce(max(id), 0) FROM operations");
  *id = 0;
  if (select.get() == nullptr || !StepAll(select, [&] { *id = Int(select, 0); })) {
    if (error != nullptr) *error = Failure("reading");
    return false;
  }
  return true;
}

// Every query below starts from the time index and reads only the rows of its window, so its
// cost follows the rows of the last day, not the record's age.
bool ProductionRecord::Summarize(const SummaryWindow& window, RecordSummary* summary,
                                 std::string* error) const {
  *summary = {};
  // writer_path is a bare column beside max(time): SQLite takes it from the newest row.
  Statement writers(
      db_,
      "SELECT station, writer_serial, writer_path, max(time),"
      " sum(result_code = 101 AND time >= ?1), sum(result_code <> 101 AND time >= ?1),"
      " sum(result_code = 101), sum(result_code <> 101)"
      " FROM operations WHERE time >= ?2"
      " GROUP BY station, writer_serial ORDER BY station, writer_serial");
  Statement hours(db_,
                  "SELECT substr(time, 1, 13), sum(result_code = 101), sum(result_code <> 101)"
                  " FROM operations WHERE time >= ?1 GROUP BY 1 ORDER BY 1");
  if (writers.get() == nullptr || hours.get() == nullptr) {
    if (error != nullptr) *error = Failure("reading");
    return false;
  }
  writers.Text(1, window.hourSince);
  writers.Text(2, window.shiftSince);
  hours.Text(1, window.daySince);
  const bool read =
      StepAll(writers,
              [&] {
                WriterCounts w;
                w.station = writers.ColumnText(0);
                w.writerSerial = writers.ColumnText(1);
                w.writerPath = writers.ColumnText(2);
                w.hour = {Int(writers, 4), Int(writers, 5)};
                w.shift = {Int(writers, 6), Int(writers, 7)};
                summary->writers.push_back(std::move(w));
              }) &&
      StepAll(hours, [&] {
        summary->hours.push_back({hours.ColumnText(0), {Int(hours, 1), Int(hours, 2)}});
      });
  if (!read) {
    if (error != nullptr) *error = Failure("reading");
    return false;
  }
  return true;
}

bool ProductionRecord::RecentFailures(const std::string& since, int limit,
                                      std::vector<FailureRow>* rows, std::string* error) const {
  rows->clear();
  const std::string sql =
      std::string(
          "SELECT id, time, station, writer_serial, writer_path, part, operation,"
          " image_name, result_code, serial_number, ") +
      (version_ >= 2 ? "result_text" : "''") +
      " FROM operations WHERE time >= ?1 AND result_code <> 101"
      " ORDER BY time DESC, id DESC LIMIT ?2";
  Statement select(db_, sql.c_str());
  if (select.get() == nullptr) {
    if (error != nullptr) *error = Failure("reading");
    return false;
  }
  select.Text(1, since);
  sqlite3_bind_int(select.get(), 2, limit);
  const bool read = StepAll(select, [&] {
    FailureRow row;
    row.id = Int(select, 0);
    row.time = select.ColumnText(1);
    row.station = select.ColumnText(2);
    row.writerSerial = select.ColumnText(3);
    row.writerPath = select.ColumnText(4);
    row.part = select.ColumnText(5);
    row.operation = select.ColumnText(6);
    row.imageName = select.ColumnText(7);
    row.resultCode = static_cast<int32_t>(Int(select, 8));
    if (!select.IsNull(9)) row.serialNumber = static_cast<uint32_t>(Int(select, 9));
    row.resultText = select.ColumnText(10);
    rows->push_back(std::move(row));
  });
  if (!read) {
    if (error != nullptr) *error = Failure("reading");
    return false;
  }
  return true;
}

bool ProductionRecord::StationStates(const std::string& since, std::vector<StationState>* stations,
                                     std::string* error) const {
  stations->clear();
  const bool second = version_ >= 2;
  const std::string newest = std::string("SELECT station, max(time), time, part, ") +
                             (second ? "tool_version" : "''") +
                             " FROM operations WHERE time >= ?1 GROUP BY station ORDER BY station";
  const std::string imaged =
      std::string("SELECT station, max(time), image_name, ") +
      (second ? "image_sha256, release_name" : "NULL, NULL") +
      " FROM operations WHERE time >= ?1 AND image_name <> '' GROUP BY station";
  Statement rows(db_, newest.c_str());
  Statement images(db_, imaged.c_str());
  if (rows.get() == nullptr || images.get() == nullptr) {
    if (error != nullptr) *error = Failure("reading");
    return false;
  }
  rows.Text(1, since);
  images.Text(1, since);
  bool read = StepAll(rows, [&] {
    StationState s;
    s.station = rows.ColumnText(0);
    s.time = rows.ColumnText(2);
    s.part = rows.ColumnText(3);
    s.toolVersion = rows.ColumnText(4);
    stations->push_back(std::move(s));
  });
  read = read && StepAll(images, [&] {
           const std::string station = images.ColumnText(0);
           const auto it = std::lower_bound(
               stations->begin(), stations->end(), station,
               [](const StationState& s, const std::string& name) { return s.station < name; });
           if (it == stations->end() || it->station != station) return;
           it->imageName = images.ColumnText(2);
           it->imageSha256 = images.ColumnText(3);
           it->releaseName = images.ColumnText(4);
         });
  if (!read) {
    if (error != nullptr) *error = Failure("reading");
    return false;
  }
  return true;
}

bool ProductionRecord::SeriesStates(std::vector<SeriesState>* series, std::string* error) const {
  series->clear();
  if (version_ < 2) return true;
  Statement select(db_,
                   "SELECT serial_series, sum(serial_outcome = 'spent'),"
                   " sum(serial_outcome = 'written'), sum(serial_outcome = 'returned')"
                   " FROM operations WHERE serial_series IS NOT NULL"
                   " GROUP BY serial_series ORDER BY serial_series");
  if (select.get() == nullptr || !StepAll(select, [&] {
        SeriesState s;
        s.name = select.ColumnText(0);
        s.spent = Int(select, 1);
        s.written = Int(select, 2);
        s.returned = Int(select, 3);
        series->push_back(std::move(s));
      })) {
    if (error != nullptr) *error = Failure("reading");
    return false;
  }
  return true;
}

}  // namespace tolvarex::record
