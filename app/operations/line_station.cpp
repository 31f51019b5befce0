// The window's line server through the line library (PostgreSQL).
#include "line_station.h"

#include <utility>

#include "line/connection_settings.h"
#include "line/line_server.h"
#include "line/record_row_upload.h"
#include "line/row_uid.h"
#include "line/serial_series.h"

namespace tolvarex::app {

// Server holds the connection, and server_ is null whenever none is open; Reach tests that pointer
// to decide whether to connect.
struct LineStation::Server {
  std::unique_ptr<line::LineServer> line;
};

bool LineStation::InBuild() { return true; }

// The setting is judged by whether ConnectionSettings::Parse accepts it: a failed parse returns
// the parser's error text, and a good one returns "".
std::string LineStation::Refusal(const std::string& conninfo) {
  std::string error;
  if (!line::ConnectionSettings::Parse(conninfo, &error)) return error;
  return {};
}

// Parses again and returns the settings' own description, so the result is "" exactly when Refusal
// would not be "".
std::string LineStation::Describe(const std::string& conninfo) {
  std::string error;
  const auto settings = line::ConnectionSettings::Parse(conninfo, &error);
  return settings ? settings->Describe() : std::string();
}

std::string LineStation::NewRowUid() { return line::NewRowUid(); }

LineStation::LineStation(std::string conninfo) : conninfo_(std::move(conninfo)) {}
LineStation::~LineStation() = default;

// On failure server_ stays null and error holds what Connect reported, so the next call tries to
// connect again.
bool LineStation::Reach(std::string* error) {
  if (server_) return true;
  auto line = line::LineServer::Connect(conninfo_, error);
  if (!line) return false;
  server_ = std::make_unique<Server>(Server{std::move(line)});
  return true;
}

// Example: with rows A, B and C, where B cannot be turned into a line row, stored holds A's
// rowUid, failure holds B's error, and C is not tried. A conversion failure keeps the connection
// open; only an upload failure on a lost connection drops it.
LineStation::Sent LineStation::Upload(const std::vector<record::RecordRow>& rows) {
  Sent sent;
  if (!Reach(&sent.failure)) return sent;
  for (const record::RecordRow& row : rows) {
    std::string error;
    const auto up = line::LineRowFromRecord(row, &error);
    if (!up) {
      sent.failure = error;
      return sent;
    }
    if (server_->line->Upload(*up, &error) == line::LineServer::UploadResult::kFailed) {
      sent.failure = error;
      // A connection that broke is made anew on the next call.
      if (server_->line->ConnectionLost()) server_.reset();
      return sent;
    }
    sent.stored.push_back(row.rowUid);
  }
  return sent;
}

std::optional<LineStation::Drawn> LineStation::DrawSerial(const std::string& series,
                                                          const std::string& station,
                                                          std::string* error) {
  if (!Reach(error)) return std::nullopt;
  // Drops the connection only if it was lost, so a series that is merely unknown keeps it for the
  // next call; std::nullopt converts to the function's empty result.
  const auto lost = [this] {
    if (server_->line->ConnectionLost()) server_.reset();
    return std::nullopt;
  };
  const auto found = server_->line->FindSeries(series, error);
  if (!found) return lost();
  // Checked before the draw, so that a number is never drawn for a text that cannot be made.
  if (!line::CheckSerialFormat(found->text, error)) {
    *error = "serial series " + series + ": " + *error;
    // A bad format is no fault of the connection, so it is kept.
    return std::nullopt;
  }
  const auto numbers = server_->line->Draw(series, station, 1, error);
  // Exactly one number is asked for. If Draw returned a list of another size, this message
  // replaces error; if it returned none, Draw's own error stands.
  if (!numbers || numbers->size() != 1) {
    if (numbers) *error = "the line server drew no number";
    return lost();
  }
  Drawn drawn;
  drawn.number = numbers->front();
  // When no text can be made for the number, the number is still returned, with empty text.
  drawn.text = line::SerialText(*found, drawn.number).value_or("");
  return drawn;
}

std::optional<std::vector<LineReleaseEntry>> LineStation::Releases(std::string* error) {
  if (!Reach(error)) return std::nullopt;
  const auto listed = server_->line->ListReleases(error);
  if (!listed) {
    if (server_->line->ConnectionLost()) server_.reset();
    return std::nullopt;
  }
  std::vector<LineReleaseEntry> releases;
  releases.reserve(listed->size());
  for (const line::ReleaseInfo& r : *listed) {
    // Copies field by field, so released_by arrives as releasedBy.
    releases.push_back({r.name, r.sha256, r.size, r.time, r.released_by});
  }
  return releases;
}

std::optional<std::vector<uint8_t>> LineStation::FetchRelease(const std::string& name,
                                                              std::string* error) {
  if (!Reach(error)) return std::nullopt;
  auto bytes = server_->line->FetchRelease(name, error);
  // The bytes, or their absence, are handed on unchanged; the connection is dropped only when it
  // was lost.
  if (!bytes && server_->line->ConnectionLost()) server_.reset();
  return bytes;
}

}  // namespace tolvarex::app
