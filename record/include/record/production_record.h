#pragma once
// The production record: a local SQLite database with one row per chip operation, which
// several processes (the writers of a gang run, the window) append to at once.
//
// Each row is its own transaction in WAL mode with a full sync at commit, so a crash or a power
// loss loses at most the row being written and never leaves the file unreadable. Writers wait
// for each other instead of failing; a process of another run that keeps the record locked (a
// database tool left open on it) is named at once rather than waited for at every chip.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "record/record_row.h"
#include "record/record_summary.h"

struct sqlite3;

namespace tolvarex::record {

class ProductionRecord {
 public:
  enum class Access {
    kAppend,  // creates the file (not its folder) and the table when missing
    kRead,    // the file must already be a production record
  };

  // nullptr with error set when the file cannot be opened, is no SQLite database, or holds
  // something other than a production record of a version this program knows.
  [[nodiscard]] static std::unique_ptr<ProductionRecord> Open(const std::string& path,
                                                              Access access, std::string* error);
  ~ProductionRecord();
  ProductionRecord(const ProductionRecord&) = delete;
  ProductionRecord& operator=(const ProductionRecord&) = delete;

  // Commits one row; an empty time becomes now. False with error when it was not committed.
  bool Append(const RecordRow& row, std::string* error);

  // Calls each for every row that passes the filter, oldest first.
  bool Query(const RecordFilter& filter, const std::function<void(const RecordRow&)>& each,
             std::string* error) const;

  // The rows still waiting for the line server (pending), oldest first; each returns false to
  // stop early. A first-version file has none.
  bool ForEachPending(const std::function<bool(const RecordRow&)>& each, std::string* error) const;
  // The row with this identity has reached the line server: it is no longer pending. Marking a
  // row that is not pending (or not there) changes nothing and is no error.
  bool MarkStored(const std::string& rowUid, std::string* error);

  // The file, as it was named when opened.
  [[nodiscard]] const std::string& Path() const { return path_; }

  // "ok", or what SQLite's integrity check found.
  [[nodiscard]] std::string IntegrityCheck() const;

  // ---- For a look at the line (tolvarex serve): each one query, read only ----
  // The id of the newest row, 0 for none: it changes with every row committed.
  bool NewestId(int64_t* id, std::string* error) const;
  bool Summarize(const SummaryWindow& window, RecordSummary* summary, std::string* error) const;
  // Failed rows at or after since, newest first, at most limit.
  bool RecentFailures(const std::string& since, int limit, std::vector<FailureRow>* rows,
                      std::string* error) const;
  // Every station with a row at or after since, by name.
  bool StationStates(const std::string& since, std::vector<StationState>* stations,
                     std::string* error) const;
  // The series the rows name, with their outcomes counted; by name.
  bool SeriesStates(std::vector<SeriesState>* series, std::string* error) const;

  // How long an append waits for another writer before giving up.
  static constexpr int kBusyTimeoutMs = 15000;
  // How long a process that is neither this one's parent, child nor sibling may hold the write
  // lock before an append gives up and names it: far longer than any commit takes.
  static constexpr int kForeignHoldMs = 1000;

 private:
  ProductionRecord(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  bool Exec(const char* sql, std::string* error) const;
  [[nodiscard]] std::string Failure(const char* what) const;
  static int OnBusy(void* self, int attempt);

  sqlite3* db_;
  std::string path_;
  // The file's schema version: a reader leaves a first-version file as it is.
  int version_ = 0;
  // The wait of the append under way.
  std::chrono::steady_clock::time_point busySince_;
  long foreignHolder_ = 0;
  std::chrono::steady_clock::time_point foreignSince_;
  // Who kept the record locked, when that ended the last wait.
  std::string lockedBy_;
};

}  // namespace tolvarex::record
