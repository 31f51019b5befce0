#pragma once
// A station's (or an engineer's, or an administrator's) connection to the line server: the
// PostgreSQL database that a production line's stations share for serial numbers, the
// production record and released projects.
//
// Every call is one transaction and reports failure as false/nullopt with an error text; no
// exception leaves it. Error texts carry the server's own message, never SQL and never a
// password. One LineServer is used by one thread at a time; a station with several writers
// gives each thread its own.
//
// When the server went away (restarted, network gone): a call that finds the connection dead
// before it began reconnects once and goes ahead; a call cut off inside its transaction fails
// with an error saying whether anything may have been stored, and ConnectionLost() is true.
// Upload is safe to repeat (the row id makes it happen once). A draw cut off during its commit
// either never happened or left its numbers drawn, which the rules treat as a killed run's:
// never handed out again. Either way no number goes out twice.
//
// Setting a server up: its administrator creates the database (createdb tolvarex) and runs Init
// once as its owner; then per login, with the password typed at psql's \password prompt so it
// is written in no SQL text or history:
//   CREATE ROLE station1 LOGIN;
//   GRANT tolvarex_station TO station1;  -- or tolvarex_engineer, tolvarex_reader
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "line/connect_failure.h"
#include "line/line_filter.h"
#include "line/line_row.h"
#include "line/release_info.h"
#include "line/serial_outcome.h"
#include "line/serial_series.h"
#include "record/record_summary.h"

namespace tolvarex::line {

class PgSession;

class LineServer {
 public:
  // conninfo: a libpq connection string, a postgresql:// URI or a service name; one holding a
  // password is refused (see ConnectionSettings). nullptr with error when the server cannot be
  // reached or refuses the login; failure (when not null) says which.
  [[nodiscard]] static std::unique_ptr<LineServer> Connect(const std::string& conninfo,
                                                           std::string* error,
                                                           ConnectFailure* failure = nullptr);
  ~LineServer();
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;

  // The connection for logs: "host=... port=... user=... dbname=...", never a password.
  [[nodiscard]] const std::string& Describe() const;
  // The login the server knows this connection by, whoever the string names or libpq chose.
  [[nodiscard]] std::string Login() const;
  // Whether the last failed call failed because the server could not be reached (worth trying
  // again later) rather than because the server refused it.
  [[nodiscard]] bool ConnectionLost() const;

  // ---- Schema (administrator) ----
  // Creates the schema, the roles and their grants, or migrates an older schema, in one
  // transaction; a schema already at the current version is left untouched. Refuses a schema
  // newer than this program knows. found (when not null) gets the version the init found under
  // its lock, 0 for none: of two inits at once, only one finds the schema missing.
  bool Init(std::string* error, int* found = nullptr);
  // The server's schema version, 0 when it has none yet.
  [[nodiscard]] std::optional<int> SchemaVersion(std::string* error);

  // ---- Serial numbers ----
  // A new series (engineer); its name must be new.
  bool CreateSeries(const SerialSeries& series, std::string* error);
  [[nodiscard]] std::optional<SerialSeries> FindSeries(const std::string& name, std::string* error);
  // count (1..10000) numbers for station, ascending: the lowest returned numbers first, then
  // fresh ones. One number is "drawn", more are "leased". All or none: a series without enough
  // numbers left is refused as exhausted.
  [[nodiscard]] std::optional<std::vector<uint32_t>> Draw(const std::string& series,
                                                          const std::string& station, int count,
                                                          std::string* error);
  // What became of a number station drew; rowUid is the record row that says so ("" for none).
  // Refused when station did not draw it or it was finished otherwise already; repeating the
  // same finish succeeds without changing anything.
  bool Finish(const std::string& series, uint32_t number, SerialOutcome outcome,
              const std::string& station, const std::string& rowUid, std::string* error);
  // Gives back leased numbers station did not use, so they are handed out first again. All or
  // nothing: refused when any of them is not an unused lease of station.
  bool ReturnLease(const std::string& series, const std::string& station,
                   std::span<const uint32_t> numbers, std::string* error);

  // ---- The production record ----
  enum class UploadResult { kFailed, kStored, kAlreadyStored };
  // Stores the row once: a row whose id is already stored is left as it is (kAlreadyStored),
  // so a retry after a lost answer never doubles it. A new row carrying a serial series also
  // finishes its serial number (row.serial_outcome) in the same transaction; if that finish is
  // refused the row is not stored either.
  [[nodiscard]] UploadResult Upload(const LineRow& row, std::string* error);
  // Calls each for every row that passes filter, oldest first. each must not throw.
  bool Query(const LineFilter& filter, const std::function<void(const LineRow&)>& each,
             std::string* error);

  // ---- A look at the line (tolvarex serve): reads only, a tolvarex_reader login is enough ----
  // The id of the newest row, 0 for none: it changes with every row stored.
  [[nodiscard]] std::optional<int64_t> NewestRowId(std::string* error);
  bool Summarize(const record::SummaryWindow& window, record::RecordSummary* summary,
                 std::string* error);
  // Failed rows at or after since, newest first, at most limit.
  bool RecentFailures(const std::string& since, int limit, std::vector<record::FailureRow>* rows,
                      std::string* error);
  // Every station with a row at or after since, by name (bytes, as the local record sorts).
  bool StationStates(const std::string& since, std::vector<record::StationState>* stations,
                     std::string* error);
  // Every series with next, remaining and what became of its numbers; by name.
  bool SeriesStates(std::vector<record::SeriesState>* series, std::string* error);

  // ---- Released projects ----
  // Whether name may name a release, checked before anything is sent; error says why not.
  [[nodiscard]] static bool CheckReleaseName(const std::string& name, std::string* error);
  // Stores a project file under a new name (engineer); a name is released once.
  bool Release(const std::string& name, std::span<const uint8_t> avj, const std::string& releasedBy,
               std::string* error);
  // The project's bytes, after checking them against the SHA-256 stored at release.
  [[nodiscard]] std::optional<std::vector<uint8_t>> FetchRelease(const std::string& name,
                                                                 std::string* error);
  // Every release, oldest first.
  [[nodiscard]] std::optional<std::vector<ReleaseInfo>> ListReleases(std::string* error);

  // A project file larger than this is refused at release: far beyond any chip's image, and
  // a fetch holds it in memory twice.
  static constexpr size_t kMaxReleaseBytes = 64u << 20;

 private:
  explicit LineServer(std::unique_ptr<PgSession> session);
  // Before the first data call: the schema is there and at this program's version.
  bool SchemaReady(std::string* error);

  std::unique_ptr<PgSession> session_;
  bool schemaChecked_ = false;
};

}  // namespace tolvarex::line
