// The line commands' server through the line library (PostgreSQL).
#include "line_client.h"

#include <utility>

#include "exit_status.h"
#include "line/line_schema.h"
#include "line/line_server.h"
#include "line/record_row_upload.h"
#include "line/row_uid.h"
#include "line/serial_series.h"
#include "line/sha256.h"

namespace tolvarex::cli {

// The public bound mirrors the library's, so callers can check a project's size without line
// headers, and the build fails if the two ever differ.
static_assert(LineClient::kMaxReleaseBytes == line::LineServer::kMaxReleaseBytes);

// Holds the library's server object, which keeps line library headers out of line_client.h.
struct LineClient::Server {
  std::unique_ptr<line::LineServer> line;
};

namespace {

// Hints appended to Connect's error text, one for each kind of failure: bad settings, no answer,
// refused login.
constexpr const char* kFixName = "; fix --line CONNINFO or TOLVAREX_LINE";
constexpr const char* kTryLater =
    "; check that the line server runs and that host and port are right, then try again";
constexpr const char* kGetLogin =
    "; ask the line server's administrator for a login it lets in from here, with a role "
    "(tolvarex_station, tolvarex_engineer or tolvarex_reader), and keep its password in "
    "~/.pgpass or the file PGPASSFILE names";

// A call the server refused changes nothing by being repeated; one cut off may work later.
LineFailure CallFailure(const line::LineServer& server, const std::string& error) {
  // A lost connection maps to the unreachable status with a hint to try again; any other error is
  // a refusal that repeating would not change.
  if (server.ConnectionLost()) {
    return {kExitLineUnreachable, error + "; try again once the line server answers"};
  }
  return {kExitLineRefused, error};
}

}  // namespace

// This file is the one built with the line library, so the client is always present here.
bool LineClient::InBuild() { return true; }

bool LineClient::CheckReleaseName(const std::string& name, std::string* error) {
  return line::LineServer::CheckReleaseName(name, error);
}

int LineClient::CurrentSchemaVersion() { return line::CurrentLineSchemaVersion(); }

LineClient::LineClient(std::unique_ptr<Server> server) : server_(std::move(server)) {}
LineClient::~LineClient() = default;

std::unique_ptr<LineClient> LineClient::Connect(const std::string& conninfo, LineFailure* failure) {
  std::string error;
  line::ConnectFailure why = line::ConnectFailure::kNone;
  auto server = line::LineServer::Connect(conninfo, &error, &why);
  // why selects the exit status and the hint. With kNone, Connect returned a server, which the new
  // client takes over.
  switch (why) {
    case line::ConnectFailure::kNone:
      break;
    case line::ConnectFailure::kSettings:
      *failure = {kExitLineNotNamed, error + kFixName};
      return nullptr;
    case line::ConnectFailure::kUnreachable:
      *failure = {kExitLineUnreachable, error + kTryLater};
      return nullptr;
    case line::ConnectFailure::kRefused:
      *failure = {kExitLineRefused, error + kGetLogin};
      return nullptr;
  }
  // Built with new because the constructor is private, which make_unique cannot reach.
  return std::unique_ptr<LineClient>(new LineClient(std::make_unique<Server>(std::move(server))));
}

const std::string& LineClient::Describe() const { return server_->line->Describe(); }

std::string LineClient::Login() const { return server_->line->Login(); }

std::optional<int> LineClient::Init(LineFailure* failure) {
  std::string error;
  int found = 0;
  if (!server_->line->Init(&error, &found)) {
    *failure = CallFailure(*server_->line, error);
    return std::nullopt;
  }
  // found is the schema version as it was before Init ran; 0 means there was none.
  return found;
}

std::optional<LineRelease> LineClient::Release(const std::string& name,
                                               std::span<const uint8_t> avj,
                                               const std::string& releasedBy,
                                               LineFailure* failure) {
  std::string error;
  if (!server_->line->Release(name, avj, releasedBy, &error)) {
    *failure = CallFailure(*server_->line, error);
    return std::nullopt;
  }
  // The digest the release stored beside the bytes, computed the same way from the same bytes.
  return LineRelease{name, line::Sha256Hex(avj), static_cast<int64_t>(avj.size()), "", releasedBy};
}

std::optional<int64_t> LineClient::NewestRowId(LineFailure* failure) {
  std::string error;
  const auto id = server_->line->NewestRowId(&error);
  if (!id) *failure = CallFailure(*server_->line, error);
  return id;
}

bool LineClient::Summarize(const record::SummaryWindow& window, record::RecordSummary* summary,
                           LineFailure* failure) {
  std::string error;
  // Summarize and the three read-only queries after it share one pattern: the library's result is
  // returned, and on false its error becomes a failure through CallFailure.
  const bool read = server_->line->Summarize(window, summary, &error);
  if (!read) *failure = CallFailure(*server_->line, error);
  return read;
}

bool LineClient::RecentFailures(const std::string& since, int limit,
                                std::vector<record::FailureRow>* rows, LineFailure* failure) {
  std::string error;
  const bool read = server_->line->RecentFailures(since, limit, rows, &error);
  if (!read) *failure = CallFailure(*server_->line, error);
  return read;
}

bool LineClient::StationStates(const std::string& since,
                               std::vector<record::StationState>* stations, LineFailure* failure) {
  std::string error;
  const bool read = server_->line->StationStates(since, stations, &error);
  if (!read) *failure = CallFailure(*server_->line, error);
  return read;
}

bool LineClient::SeriesStates(std::vector<record::SeriesState>* series, LineFailure* failure) {
  std::string error;
  const bool read = server_->line->SeriesStates(series, &error);
  if (!read) *failure = CallFailure(*server_->line, error);
  return read;
}

std::optional<std::vector<LineRelease>> LineClient::Releases(LineFailure* failure) {
  std::string error;
  const auto listed = server_->line->ListReleases(&error);
  if (!listed) {
    *failure = CallFailure(*server_->line, error);
    return std::nullopt;
  }
  std::vector<LineRelease> releases;
  releases.reserve(listed->size());
  // Each ReleaseInfo is copied field by field into a LineRelease, in the order the library listed
  // them.
  for (const line::ReleaseInfo& r : *listed) {
    releases.push_back({r.name, r.sha256, r.size, r.time, r.released_by});
  }
  return releases;
}

std::optional<std::vector<uint8_t>> LineClient::FetchRelease(const std::string& name,
                                                             LineFailure* failure) {
  std::string error;
  auto bytes = server_->line->FetchRelease(name, &error);
  if (!bytes) *failure = CallFailure(*server_->line, error);
  return bytes;
}

std::string LineClient::NewRowUid() { return line::NewRowUid(); }

bool LineClient::Rows(std::optional<uint32_t> serialNumber, int result,
                      const std::function<void(const record::RecordRow&)>& each,
                      LineFailure* failure) {
  line::LineFilter filter;
  filter.serial_number = serialNumber;
  // 1 asks for passed rows and 2 for failed ones; any other value, 0 included, asks for all rows.
  filter.result = result == 1   ? line::LineFilter::Result::kPass
                  : result == 2 ? line::LineFilter::Result::kFail
                                : line::LineFilter::Result::kAny;
  std::string error;
  const bool read = server_->line->Query(
      filter,
      [&each](const line::LineRow& up) {
        record::RecordRow row;
        row.id = up.id;
        row.rowUid = up.row_uid;
        row.time = up.time;
        row.station = up.station;
        row.operatorName = up.operator_name.value_or("");
        row.toolVersion = up.tool_version;
        row.libraryVersion = up.library_version;
        row.writerPath = up.writer_path;
        row.writerSerial = up.writer_serial;
        row.part = up.part;
        row.operation = up.operation;
        row.imageName = up.image_name;
        row.imageSha256 = up.image_sha256;
        row.imageChecksum = up.image_checksum;
        row.serialSeries = up.serial_series.value_or("");
        row.serialNumber = up.serial_number;
        row.serialText = up.serial_text.value_or("");
        // serialOutcome keeps its default unless the server row has an outcome; then it takes the
        // library's name for it.
        if (up.serial_outcome) row.serialOutcome = line::SerialOutcomeName(*up.serial_outcome);
        row.releaseName = up.release_name.value_or("");
        row.resultCode = up.result_code;
        row.resultText = up.result_text;
        row.milliseconds = up.milliseconds;
        row.pending = false;
        each(row);
      },
      &error);
  if (!read) *failure = CallFailure(*server_->line, error);
  return read;
}

namespace {

// Copies a LineSeries field by field into the library's SerialSeries, so checks and text expansion
// work on the library's own type.
line::SerialSeries ToLine(const LineSeries& s) {
  line::SerialSeries series;
  series.name = s.name;
  series.first = s.first;
  series.last = s.last;
  series.step = s.step;
  series.text = s.text;
  series.next = s.next;
  return series;
}

}  // namespace

bool LineClient::CreateSeries(const LineSeries& series, LineFailure* failure) {
  std::string error;
  // The series is checked locally first. A bad one fails with kExitUsage, since the input is at
  // fault, and nothing is sent to the server.
  if (!line::CheckSeries(ToLine(series), &error)) {
    *failure = {kExitUsage, error};
    return false;
  }
  if (!server_->line->CreateSeries(ToLine(series), &error)) {
    *failure = CallFailure(*server_->line, error);
    return false;
  }
  return true;
}

std::optional<LineSeries> LineClient::FindSeries(const std::string& name, LineFailure* failure) {
  std::string error;
  const auto found = server_->line->FindSeries(name, &error);
  if (!found) {
    *failure = CallFailure(*server_->line, error);
    return std::nullopt;
  }
  // The library's series is copied back in the same field order LineSeries declares, next
  // included.
  return LineSeries{found->name, found->first, found->last, found->step, found->text, found->next};
}

std::optional<uint32_t> LineClient::Draw(const std::string& series, const std::string& station,
                                         LineFailure* failure) {
  std::string error;
  // Asks for exactly one number. A successful call that yields none, or more than one, is still a
  // failure, and it is worded with its own text instead of error.
  const auto numbers = server_->line->Draw(series, station, 1, &error);
  if (!numbers || numbers->size() != 1) {
    *failure = CallFailure(*server_->line, numbers ? "the line server drew no number" : error);
    return std::nullopt;
  }
  return numbers->front();
}

std::optional<std::vector<uint32_t>> LineClient::Lease(const std::string& series,
                                                       const std::string& station, int count,
                                                       LineFailure* failure) {
  std::string error;
  // The same library draw as Draw, with count. An empty result fails, and any non-empty list is
  // returned as the library gave it.
  auto numbers = server_->line->Draw(series, station, count, &error);
  if (!numbers || numbers->empty()) {
    *failure = CallFailure(*server_->line, numbers ? "the line server drew no number" : error);
    return std::nullopt;
  }
  return numbers;
}

bool LineClient::ReturnLease(const std::string& series, const std::string& station,
                             const std::vector<uint32_t>& numbers, LineFailure* failure) {
  std::string error;
  if (!server_->line->ReturnLease(series, station, numbers, &error)) {
    *failure = CallFailure(*server_->line, error);
    return false;
  }
  return true;
}

bool LineClient::GiveBack(const std::string& series, uint32_t number, const std::string& station,
                          LineFailure* failure) {
  std::string error;
  // Finishes the number with outcome kReturned and an empty text; this is what gives it back to
  // the series.
  if (!server_->line->Finish(series, number, line::SerialOutcome::kReturned, station, "", &error)) {
    *failure = CallFailure(*server_->line, error);
    return false;
  }
  return true;
}

std::optional<std::string> LineClient::SerialText(const LineSeries& series, uint32_t number,
                                                  std::string* error) {
  // Needs no connection: the format is checked first, and only then does the library expand number
  // with it.
  const line::SerialSeries s = ToLine(series);
  if (!line::CheckSerialFormat(s.text, error)) return std::nullopt;
  return line::SerialText(s, number);
}

std::optional<LineClient::Stored> LineClient::Upload(const record::RecordRow& row,
                                                     LineFailure* failure) {
  std::string error;
  // A row that cannot be converted is refused before the server is contacted, always with the
  // refused status.
  const auto up = line::LineRowFromRecord(row, &error);
  if (!up) {
    *failure = {kExitLineRefused, error};
    return std::nullopt;
  }
  // kAlreadyStored counts as success (kBefore), so uploading the same row uid again is harmless.
  // Only kFailed goes on to CallFailure.
  switch (server_->line->Upload(*up, &error)) {
    case line::LineServer::UploadResult::kStored:
      return Stored::kNow;
    case line::LineServer::UploadResult::kAlreadyStored:
      return Stored::kBefore;
    case line::LineServer::UploadResult::kFailed:
      break;
  }
  *failure = CallFailure(*server_->line, error);
  return std::nullopt;
}

}  // namespace tolvarex::cli
