// What tolvarex serve reads from the line server: counts grouped by the server, so a look at a
// line with millions of rows carries a few hundred values, never the rows.
#include <algorithm>
#include <chrono>

#include "line/line_server.h"
#include "line/pg_session.h"
#include "record/record_time.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::line {
namespace {

// Renders a row's time as the rows carry it, UTC with milliseconds, e.g. 2026-12-16T14:03:07.250Z.
constexpr const char* kTime =
    "to_char(time AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";

// Names sort by their bytes, as the local record sorts them, whatever the database's locale.
constexpr const char* kWriters =
    "SELECT station, writer_serial, (array_agg(writer_path ORDER BY time DESC, id DESC))[1],"
    " count(*) FILTER (WHERE result_code = $3 AND time >= $1::timestamptz),"
    " count(*) FILTER (WHERE result_code <> $3 AND time >= $1::timestamptz),"
    " count(*) FILTER (WHERE result_code = $3), count(*) FILTER (WHERE result_code <> $3)"
    " FROM tolvarex.record_row WHERE time >= $2::timestamptz"
    " GROUP BY station, writer_serial"
    " ORDER BY station COLLATE \"C\", writer_serial COLLATE \"C\"";

// Hours as numbers since 1970 (UTC): formatting a time per row would cost more than the count.
constexpr const char* kHours =
    "SELECT floor(extract(epoch FROM time) / 3600)::bigint,"
    " count(*) FILTER (WHERE result_code = $2), count(*) FILTER (WHERE result_code <> $2)"
    " FROM tolvarex.record_row WHERE time >= $1::timestamptz GROUP BY 1 ORDER BY 1";

// The next number a draw hands out is the lowest returned one, else the counter while the
// series lasts; returned numbers count as remaining.
constexpr const char* kSeries =
    "SELECT s.name, s.first_number, s.last_number, s.step,"
    " coalesce(min(n.number) FILTER (WHERE n.state = 'returned'),"
    "          CASE WHEN s.next_number <= s.last_number THEN s.next_number END),"
    " CASE WHEN s.next_number > s.last_number THEN 0"
    "      ELSE (s.last_number - s.next_number) / s.step + 1 END"
    "   + count(n.number) FILTER (WHERE n.state = 'returned'),"
    " count(n.number) FILTER (WHERE n.state = 'spent'),"
    " count(n.number) FILTER (WHERE n.state = 'written'),"
    " count(n.number) FILTER (WHERE n.state = 'returned')"
    " FROM tolvarex.serial_series s LEFT JOIN tolvarex.serial_number n ON n.series = s.name"
    " GROUP BY s.name ORDER BY s.name COLLATE \"C\"";

}  // namespace

// An empty table gives 0 through coalesce. Every public method here begins with NewCall and then
// SchemaReady before reading.
std::optional<int64_t> LineServer::NewestRowId(std::string* error) {
  session_->NewCall();
  if (!SchemaReady(error)) return std::nullopt;
  const PgResult r =
      session_->Read("SELECT coalesce(max(id), 0) FROM tolvarex.record_row", PgParams(), error);
  if (!r.Ok()) return std::nullopt;
  return r.Int(0, 0);
}

bool LineServer::Summarize(const record::SummaryWindow& window, record::RecordSummary* summary,
                           std::string* error) {
  session_->NewCall();
  *summary = {};
  if (!SchemaReady(error)) return false;
  PgParams writerParams;
  // $1 is the hour window's start, $2 the shift's and $3 the success code. Columns 3 and 4 are
  // passes and fails since $1, and columns 5 and 6 are the same since $2. Only rows since $2 are
  // read, and the writer path comes from each group's newest row.
  writerParams.Text(window.hourSince).Text(window.shiftSince).Int(TVX_RESULT_SUCCESS);
  const PgResult writers = session_->Read(kWriters, writerParams, error);
  if (!writers.Ok()) return false;
  // Each row is one station and writer serial: its newest path, then {passed, failed} for the hour
  // window, then for the shift.
  for (int i = 0; i < writers.Rows(); ++i) {
    summary->writers.push_back({writers.Text(i, 0),
                                writers.Text(i, 1),
                                writers.Text(i, 2),
                                {writers.Int(i, 3), writers.Int(i, 4)},
                                {writers.Int(i, 5), writers.Int(i, 6)}});
  }
  PgParams hourParams;
  // $1 is the day window's start, $2 the success code, giving passes and fails per hour number.
  hourParams.Text(window.daySince).Int(TVX_RESULT_SUCCESS);
  const PgResult hours = session_->Read(kHours, hourParams, error);
  if (!hours.Ok()) return false;
  for (int i = 0; i < hours.Rows(); ++i) {
    // The bigint counts whole hours since 1970 UTC; it becomes a time point again, and the first
    // 13 characters of its UTC text label the hour.
    const std::chrono::system_clock::time_point start{std::chrono::hours(hours.Int(i, 0))};
    summary->hours.push_back(
        {record::UtcText(start).substr(0, 13), {hours.Int(i, 1), hours.Int(i, 2)}});
  }
  return true;
}

bool LineServer::RecentFailures(const std::string& since, int limit,
                                std::vector<record::FailureRow>* rows, std::string* error) {
  session_->NewCall();
  rows->clear();
  if (!SchemaReady(error)) return false;
  // Failures only, newest first, with id ordering rows of equal time; $2 is the row limit and $3
  // the success code.
  const std::string sql = std::string("SELECT id, ") + kTime +
                          ", station, writer_serial, writer_path, part, operation, image_name,"
                          " result_code, serial_number, result_text FROM tolvarex.record_row"
                          " WHERE time >= $1::timestamptz AND result_code <> $3"
                          " ORDER BY time DESC, id DESC LIMIT $2";
  PgParams params;
  params.Text(since).Int(limit).Int(TVX_RESULT_SUCCESS);
  const PgResult r = session_->Read(sql, params, error);
  if (!r.Ok()) return false;
  for (int i = 0; i < r.Rows(); ++i) {
    record::FailureRow row;
    row.id = r.Int(i, 0);
    row.time = r.Text(i, 1);
    row.station = r.Text(i, 2);
    row.writerSerial = r.Text(i, 3);
    row.writerPath = r.Text(i, 4);
    row.part = r.Text(i, 5);
    row.operation = r.Text(i, 6);
    row.imageName = r.Text(i, 7);
    row.resultCode = static_cast<int32_t>(r.Int(i, 8));
    // A NULL serial number leaves serialNumber unset.
    if (auto n = r.OptionalInt(i, 9)) row.serialNumber = static_cast<uint32_t>(*n);
    row.resultText = r.Text(i, 10);
    rows->push_back(std::move(row));
  }
  return true;
}

bool LineServer::StationStates(const std::string& since,
                               std::vector<record::StationState>* stations, std::string* error) {
  session_->NewCall();
  stations->clear();
  if (!SchemaReady(error)) return false;
  PgParams params;
  params.Text(since);
  // DISTINCT ON together with ORDER BY station, time DESC, id DESC keeps only each station's
  // newest row since the start.
  const std::string newest = std::string("SELECT DISTINCT ON (station) station, ") + kTime +
                             ", part, tool_version FROM tolvarex.record_row"
                             " WHERE time >= $1::timestamptz ORDER BY station, time DESC, id DESC";
  const PgResult rows = session_->Read(newest, params, error);
  if (!rows.Ok()) return false;
  for (int i = 0; i < rows.Rows(); ++i) {
    record::StationState s;
    s.station = rows.Text(i, 0);
    s.time = rows.Text(i, 1);
    s.part = rows.Text(i, 2);
    s.toolVersion = rows.Text(i, 3);
    stations->push_back(std::move(s));
  }
  const auto byName = [](const record::StationState& a, const record::StationState& b) {
    return a.station < b.station;
  };
  // The server sorts by the database's collation, so the list is sorted again by bytes:
  // lower_bound below needs exactly this order.
  std::sort(stations->begin(), stations->end(), byName);
  PgParams imageParams;
  imageParams.Text(since);
  // A second pass finds each station's newest row that carries an image, which can be older than
  // its newest row overall.
  const PgResult images = session_->Read(
      "SELECT DISTINCT ON (station) station, image_name, image_sha256, release_name"
      " FROM tolvarex.record_row WHERE time >= $1::timestamptz AND image_name <> ''"
      " ORDER BY station, time DESC, id DESC",
      imageParams, error);
  if (!images.Ok()) return false;
  for (int i = 0; i < images.Rows(); ++i) {
    record::StationState key;
    key.station = images.Text(i, 0);
    const auto it = std::lower_bound(stations->begin(), stations->end(), key, byName);
    // A station not found in the first list is skipped.
    if (it == stations->end() || it->station != key.station) continue;
    it->imageName = images.Text(i, 1);
    // A NULL hash or release name becomes "".
    it->imageSha256 = images.OptionalText(i, 2).value_or("");
    it->releaseName = images.OptionalText(i, 3).value_or("");
  }
  return true;
}

bool LineServer::SeriesStates(std::vector<record::SeriesState>* series, std::string* error) {
  session_->NewCall();
  series->clear();
  if (!SchemaReady(error)) return false;
  // One row per series. Next is the lowest returned number, else next_number while it is not past
  // last_number, else NULL. Remaining is (last - next) / step + 1 plus the returned ones; e.g.
  // next 91, last 100, step 1, 2 returned gives 10 + 2 = 12.
  const PgResult r = session_->Read(kSeries, PgParams(), error);
  if (!r.Ok()) return false;
  for (int i = 0; i < r.Rows(); ++i) {
    record::SeriesState s;
    s.name = r.Text(i, 0);
    s.first = r.Int(i, 1);
    s.last = r.Int(i, 2);
    s.step = r.Int(i, 3);
    // Stays empty when the counter is past the end and no number was returned.
    s.next = r.OptionalInt(i, 4);
    s.remaining = r.Int(i, 5);
    s.spent = r.Int(i, 6);
    s.written = r.Int(i, 7);
    s.returned = r.Int(i, 8);
    series->push_back(std::move(s));
  }
  return true;
}

}  // namespace tolvarex::line
