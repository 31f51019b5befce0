/*
 * Serves the dashboard: Get sends a path to the texts JSON, to the API or to a built-in asset, and
 * Api checks the one number a path takes before it locks. Under one mutex it asks the source for
 * the newest row id at most every 250 ms and keeps each answer per path and number until that id
 * changes or five seconds pass; series answers are kept ten seconds whatever rows arrive. Compute
 * asks the DashSource and shapes its rows into JSON; every source failure goes through Unreadable,
 * which logs the error locally, forgets the newest id and gives the browser only a 503 naming the
 * kind of source.
 */
#include "dash/dashboard.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

#include "dash/dash_assets.h"
#include "dash/dash_texts.h"
#include "front/result_texts.h"
#include "record/record_time.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::dash {
namespace {

using json = nlohmann::ordered_json;
using std::chrono::hours;
using SysTime = std::chrono::system_clock::time_point;

// How often the newest row is looked for, and how long an answer lasts without a new row (the
// windows move on with the clock, and a draw changes a series without adding a row).
constexpr auto kNewestEvery = std::chrono::milliseconds(250);
constexpr auto kKeepFor = std::chrono::seconds(5);
// Series are counted over every number ever handed out, which costs a pass over all of them:
// asked again at most this often, whatever rows arrive (draws add no row anyway).
constexpr auto kSeriesEvery = std::chrono::seconds(10);

// No indentation, non-ASCII kept as UTF-8, and invalid UTF-8 in a field replaced rather than
// thrown as an error, so a bad stored text never turns an answer into a failure.
Answer Json(int status, const json& body) {
  return {status, "application/json; charset=utf-8",
          body.dump(-1, ' ', false, json::error_handler_t::replace)};
}

Answer BadRequest(const std::string& text) { return Json(400, {{"error", text}}); }

json Counts(const record::PassFail& c) { return {{"passed", c.passed}, {"failed", c.failed}}; }

json TextOrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json NumberOrNull(const std::optional<int64_t>& n) { return n ? json(*n) : json(nullptr); }

// Floors to the whole hour in system time: 14:37:12 gives 14:00:00.
SysTime HourStart(SysTime t) { return std::chrono::floor<hours>(t); }

// A whole number within [low, high]; nothing else, so no text ever reaches a query.
std::optional<int> Bounded(const std::string& text, int low, int high) {
  // from_chars takes no '+' and no leading space, and the end must reach the text's end, so "+5",
  // " 5" and "5h" are refused, as is any value outside the bounds.
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string_view FailureReason(int32_t code) {
  // Codes at or above kCrashedCodeBase are caught before the switch; the returned keys match the
  // page's reason_ texts, and any code not listed falls to other.
  if (code >= front::kCrashedCodeBase) return "crashed";
  switch (code) {
    case TVX_RESULT_SEND_ERROR:
    case TVX_RESULT_READ_ERROR:
    case TVX_RESULT_STATUS_TIMEOUT:
    case TVX_RESULT_CHECKSUM_ERROR:
      return "link";
    case TVX_RESULT_NO_WRITER:
    case TVX_RESULT_UPDATE_DECLINED:
    case TVX_RESULT_UPDATE_FAILED:
    case TVX_RESULT_STAND_IN_FIRMWARE:
      return "writer";
    case TVX_RESULT_FAIL:
    case TVX_RESULT_ID_FAIL:
    case TVX_RESULT_ID_LOCKED:
    case TVX_RESULT_PART_NOT_SUPPORTED:
    case TVX_RESULT_POWER_ON_FAIL:
    case TVX_RESULT_END_TARGET_FAIL:
    case TVX_RESULT_INFO_EMPTY:
    case TVX_RESULT_DUT_NO_RESPONSE:
      return "chip";
    case TVX_RESULT_OPEN_FILE_ERROR:
    case TVX_RESULT_AVJ_FOOTER_CHECKSUM:
    case TVX_RESULT_AVJ_IMAGE_CHECKSUM:
    case TVX_RESULT_AVJ_TOOL_ID:
    case TVX_RESULT_AVJ_PART_UNKNOWN:
    case TVX_RESULT_AVJ_MARKER:
      return "file";
    case TVX_RESULT_CANCEL:
      return "cancelled";
    default:
      return "other";
  }
}

Dashboard::Dashboard(std::unique_ptr<DashSource> source, Log log, Clock clock)
    : source_(std::move(source)), log_(std::move(log)), clock_(std::move(clock)) {}

Answer Dashboard::Get(const std::string& path,
                      const std::function<std::optional<std::string>(const std::string&)>& param,
                      const std::string& acceptLanguage) {
  if (path == "/api/texts") return Json(200, json::parse(TextsJson(acceptLanguage)));
  // Checked after the exact texts path, so /api/texts never reaches Api.
  if (path.starts_with("/api/")) return Api(path, param);
  if (const Asset* asset = FindAsset(path)) {
    return {200, std::string(asset->contentType), std::string(asset->bytes)};
  }
  return Json(404, {{"error", "no such page"}});
}

Answer Dashboard::Api(const std::string& path,
                      const std::function<std::optional<std::string>(const std::string&)>& param) {
  // Stays 0 for stations and series, whose kept answers are then keyed "/api/stations?0" and
  // "/api/series?0".
  int number = 0;
  if (path == "/api/summary") {
    const auto shift = param("shift");
    // A missing parameter takes the default, but one that is present and out of range or not a
    // whole number is a 400, never replaced by the default.
    const auto hoursAsked =
        shift ? Bounded(*shift, 1, kMaxShiftHours) : std::optional<int>(kDefaultShiftHours);
    if (!hoursAsked) {
      return BadRequest("shift is a whole number of hours from 1 to " +
                        std::to_string(kMaxShiftHours));
    }
    number = *hoursAsked;
  } else if (path == "/api/failures") {
    const auto limit = param("limit");
    const auto count =
        limit ? Bounded(*limit, 1, kMaxFailures) : std::optional<int>(kDefaultFailures);
    if (!count)
      return BadRequest("limit is a whole number from 1 to " + std::to_string(kMaxFailures));
    number = *count;
  } else if (path != "/api/stations" && path != "/api/series") {
    return Json(404, {{"error", "no such page"}});
  }

  const std::lock_guard lock(mutex_);
  const auto steady = std::chrono::steady_clock::now();
  // A negative id means never read or forgotten after a failure, which forces a read before any
  // kept answer is judged.
  if (newestId_ < 0 || steady - newestAt_ >= kNewestEvery) {
    std::string error;
    int64_t id = 0;
    if (!source_->NewestId(&id, &error)) return Unreadable(error);
    newestId_ = id;
    newestAt_ = steady;
  }
  // The key joins path and number, such as "/api/summary?8", so each shift length and limit has
  // its own kept answer.
  Kept& kept = kept_[path + "?" + std::to_string(number)];
  // Fresh means computed at the same newest id and under five seconds ago; a series answer is
  // reused for up to ten seconds even after rows have arrived.
  const bool fresh = kept.newestId == newestId_ && steady - kept.at < kKeepFor;
  const bool series =
      path == "/api/series" && kept.newestId >= 0 && steady - kept.at < kSeriesEvery;
  if (fresh || series) return kept.answer;
  Answer answer = Compute(path, number);
  // Only successful answers are kept, so a 503 is computed again on the next request.
  if (answer.status == 200) kept = {newestId_, steady, answer};
  return answer;
}

Answer Dashboard::Unreadable(const std::string& error) {
  // Forgetting the id makes the next request read it again before any kept answer can count as
  // fresh.
  newestId_ = -1;
  const bool line = source_->Kind() == "line";
  // Without a Log the error is dropped; the browser is never given the error text.
  if (log_) log_(error);
  return Json(503, {{"error", line ? "the line server does not answer"
                                   : "the production record cannot be read"}});
}

Answer Dashboard::Compute(const std::string& path, int number) {
  const SysTime now = clock_();
  std::string error;
  if (path == "/api/summary") {
    // 23 hours before the start of the current hour gives 24 hour buckets ending with the current
    // one: at 14:37 they run from 15:00 the day before to 14:00.
    const SysTime dayStart = HourStart(now) - hours(23);
    // Last hour, shift and day windows: with number 8 at 14:37 the shift starts at 06:37 and the
    // last hour at 13:37.
    record::SummaryWindow window{record::UtcText(now - hours(1)),
                                 record::UtcText(now - hours(number)), record::UtcText(dayStart)};
    record::RecordSummary summary;
    if (!source_->Summarize(window, &summary, &error)) return Unreadable(error);
    json stations = json::array();
    json writers = json::array();
    for (const record::WriterCounts& w : summary.writers) {
      writers.push_back({{"station", w.station},
                         {"writer_serial", w.writerSerial},
                         {"writer_path", w.writerPath},
                         {"hour", Counts(w.hour)},
                         {"shift", Counts(w.shift)}});
      // Writers come by station, so a station's writers are next to each other.
      if (stations.empty() || stations.back()["station"] != w.station) {
        stations.push_back({{"station", w.station}, {"hour", Counts({})}, {"shift", Counts({})}});
      }
      json& s = stations.back();
      // Adds each writer's hour and shift counts onto its station's running totals.
      for (const char* span : {"hour", "shift"}) {
        const record::PassFail& c = std::string_view(span) == "hour" ? w.hour : w.shift;
        s[span]["passed"] = s[span]["passed"].get<int64_t>() + c.passed;
        s[span]["failed"] = s[span]["failed"].get<int64_t>() + c.failed;
      }
    }
    std::unordered_map<std::string, record::PassFail> byHour;
    for (const record::HourCounts& h : summary.hours) byHour[h.hour] = h.counts;
    json perHour = json::array();
    for (int i = 0; i < 24; ++i) {
      const std::string start = record::UtcText(dayStart + hours(i));
      // Looked up by the first 13 characters of the bucket's start text, which must match the hour
      // keys the source gives; an hour with no rows shows 0 passed and 0 failed.
      const auto found = byHour.find(start.substr(0, 13));
      perHour.push_back({{"hour", start},
                         {"passed", found != byHour.end() ? found->second.passed : 0},
                         {"failed", found != byHour.end() ? found->second.failed : 0}});
    }
    return Json(200, {{"source", source_->Kind()},
                      {"now", record::UtcText(now)},
                      {"marker", std::to_string(newestId_)},
                      {"shift_hours", number},
                      {"hour_since", window.hourSince},
                      {"shift_since", window.shiftSince},
                      {"stations", std::move(stations)},
                      {"writers", std::move(writers)},
                      {"per_hour", std::move(perHour)}});
  }
  if (path == "/api/failures") {
    std::vector<record::FailureRow> rows;
    // Only failures inside kFailureWindow, at most number of them.
    if (!source_->RecentFailures(record::UtcText(now - kFailureWindow), number, &rows, &error)) {
      return Unreadable(error);
    }
    json failures = json::array();
    for (const record::FailureRow& r : rows) {
      failures.push_back(
          {{"id", r.id},
           {"time", r.time},
           {"station", r.station},
           {"writer_serial", r.writerSerial},
           {"writer_path", r.writerPath},
           {"operation", r.operation},
           {"part", r.part},
           {"result_code", r.resultCode},
           {"result_text",
            r.resultText.empty() ? front::RowResultText(r.resultCode) : r.resultText},
           {"reason", FailureReason(r.resultCode)},
           {"image_name", r.imageName},
           {"serial_number", r.serialNumber ? json(*r.serialNumber) : json(nullptr)}});
    }
    return Json(200, {{"failures", std::move(failures)}});
  }
  if (path == "/api/stations") {
    std::vector<record::StationState> states;
    // Only stations with a row in the last 24 hours.
    if (!source_->StationStates(record::UtcText(now - hours(24)), &states, &error)) {
      return Unreadable(error);
    }
    json stations = json::array();
    for (const record::StationState& s : states) {
      stations.push_back({{"station", s.station},
                          {"time", s.time},
                          {"release_name", TextOrNull(s.releaseName)},
                          {"image_name", s.imageName},
                          {"image_sha256", TextOrNull(s.imageSha256)},
                          {"part", s.part},
                          {"tool_version", s.toolVersion}});
    }
    return Json(200, {{"stations", std::move(stations)}});
  }
  // Api lets through only four paths, so anything reaching here is /api/series.
  std::vector<record::SeriesState> states;
  if (!source_->SeriesStates(&states, &error)) return Unreadable(error);
  json series = json::array();
  for (const record::SeriesState& s : states) {
    series.push_back({{"serial_series", s.name},
                      {"first", NumberOrNull(s.first)},
                      {"last", NumberOrNull(s.last)},
                      {"step", NumberOrNull(s.step)},
                      {"next", NumberOrNull(s.next)},
                      {"remaining", NumberOrNull(s.remaining)},
                      {"spent", s.spent},
                      {"written", s.written},
                      {"returned", s.returned}});
  }
  return Json(200, {{"series", std::move(series)}});
}

}  // namespace tolvarex::dash
