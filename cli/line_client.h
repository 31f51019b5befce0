#pragma once
// The line server as the line commands meet it. line_client.cpp reaches it through the line
// library; a build without that library (Windows, or TOLVAREX_WITH_LINE off) links
// line_client_off.cpp instead, so the commands and their options are the same everywhere and
// only say there that this build has no line server client.
//
// Every failure comes with the exit status of its kind (exit_status.h) and a text that names
// the server (its Describe(), never a password) and what to do next.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "record/record_row.h"
#include "record/record_summary.h"

namespace tolvarex::cli {

struct LineFailure {
  int exitStatus = 0;
  std::string text;
};

// A series of serial numbers on the line server.
struct LineSeries {
  std::string name;
  uint32_t first = 0, last = 0, step = 1;
  std::string text;   // the serial text's format ("" for the decimal number)
  uint64_t next = 0;  // the first number never handed out; above last once used up
};

// A released project as the server lists it.
struct LineRelease {
  std::string name;
  std::string sha256;  // 64 lower-case hex digits
  int64_t size = 0;
  std::string time;  // UTC, "2026-12-16T14:03:07.250Z"
  std::string releasedBy;
};

class LineClient {
 public:
  // Whether this build has the line server client at all.
  [[nodiscard]] static bool InBuild();
  // The line server stores no larger project (the line library's own bound).
  static constexpr uint64_t kMaxReleaseBytes = 64u << 20;
  // Whether name may name a release; error says why not. Asked before any connection.
  [[nodiscard]] static bool CheckReleaseName(const std::string& name, std::string* error);

  // conninfo: a libpq connection string, a postgresql:// URI or a service name. nullptr with
  // failure when it cannot be used, no server answers, or the server refuses the login.
  [[nodiscard]] static std::unique_ptr<LineClient> Connect(const std::string& conninfo,
                                                           LineFailure* failure);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  // "host=... port=... user=... dbname=...", never a password.
  [[nodiscard]] const std::string& Describe() const;
  // The login the server knows this connection by.
  [[nodiscard]] std::string Login() const;

  // Creates or migrates the schema; the version found before (0 for none), nullopt on failure.
  // The version now is CurrentSchemaVersion().
  [[nodiscard]] std::optional<int> Init(LineFailure* failure);
  [[nodiscard]] static int CurrentSchemaVersion();
  // The release as stored (its time left empty: the server sets it), nullopt on failure.
  [[nodiscard]] std::optional<LineRelease> Release(const std::string& name,
                                                   std::span<const uint8_t> avj,
                                                   const std::string& releasedBy,
                                                   LineFailure* failure);
  // For tolvarex serve, reading only; each false with failure when the server cannot answer.
  [[nodiscard]] std::optional<int64_t> NewestRowId(LineFailure* failure);
  bool Summarize(const record::SummaryWindow& window, record::RecordSummary* summary,
                 LineFailure* failure);
  bool RecentFailures(const std::string& since, int limit, std::vector<record::FailureRow>* rows,
                      LineFailure* failure);
  bool StationStates(const std::string& since, std::vector<record::StationState>* stations,
                     LineFailure* failure);
  bool SeriesStates(std::vector<record::SeriesState>* series, LineFailure* failure);
  // Oldest first.
  [[nodiscard]] std::optional<std::vector<LineRelease>> Releases(LineFailure* failure);
  // The released project's bytes, checked against the digest stored at release; nullopt with
  // failure when it is unknown, damaged or cannot be fetched.
  [[nodiscard]] std::optional<std::vector<uint8_t>> FetchRelease(const std::string& name,
                                                                 LineFailure* failure);

  // ---- Serial numbers ----
  // A new series (engineer); the text format is checked before anything is sent.
  bool CreateSeries(const LineSeries& series, LineFailure* failure);
  [[nodiscard]] std::optional<LineSeries> FindSeries(const std::string& name, LineFailure* failure);
  // One number of series for station: the lowest returned one first, else the next.
  [[nodiscard]] std::optional<uint32_t> Draw(const std::string& series, const std::string& station,
                                             LineFailure* failure);
  // A block of count numbers leased to station, ascending (--serial-lease).
  [[nodiscard]] std::optional<std::vector<uint32_t>> Lease(const std::string& series,
                                                           const std::string& station, int count,
                                                           LineFailure* failure);
  // Leased numbers station did not use, back to the series; all or none.
  bool ReturnLease(const std::string& series, const std::string& station,
                   const std::vector<uint32_t>& numbers, LineFailure* failure);
  // Gives back a number drawn here that no chip got; the next draw hands it out first.
  bool GiveBack(const std::string& series, uint32_t number, const std::string& station,
                LineFailure* failure);
  // The series' text for number; nullopt (with error) for a format this program cannot expand.
  [[nodiscard]] static std::optional<std::string> SerialText(const LineSeries& series,
                                                             uint32_t number, std::string* error);

  // The line's record, oldest first, as rows of the local record's shape (id is the server's):
  // every row, or those of one serial number, passed or failed ones (result: 0 any, 1 passed,
  // 2 failed). each must not throw.
  bool Rows(std::optional<uint32_t> serialNumber, int result,
            const std::function<void(const record::RecordRow&)>& each, LineFailure* failure);

  // A new identity for a record row that is to reach the server; "" when no random bytes
  // could be had (the row then stays local and says so).
  [[nodiscard]] static std::string NewRowUid();
  enum class Stored { kNow, kBefore };
  // Stores one row of the local record on the server, once: a row whose identity is there
  // already is left as it is (kBefore). nullopt with failure when it was not stored.
  [[nodiscard]] std::optional<Stored> Upload(const record::RecordRow& row, LineFailure* failure);

 private:
  struct Server;
  explicit LineClient(std::unique_ptr<Server> server);

  std::unique_ptr<Server> server_;
};

}  // namespace tolvarex::cli
