// The window's line server in a build without the line library: the setting is understood,
// but no server is ever reached, and every row stays pending in the local record.
#include <utility>

#include "line_station.h"

namespace tolvarex::app {

struct LineStation::Server {};

namespace {

constexpr const char* kNotInBuild = "this build of Tolvarex_AP has no line server client";

}  // namespace

bool LineStation::InBuild() { return false; }

std::string LineStation::Refusal(const std::string& conninfo) {
  // The same rule as the client's: no password ever sits in the settings file.
  if (conninfo.find("password") != std::string::npos) {
    return "the line server's connection string holds a password; keep it in ~/.pgpass or a "
           "service file instead";
  }
  return {};
}

std::string LineStation::Describe(const std::string& conninfo) {
  return Refusal(conninfo).empty() ? conninfo : std::string();
}

std::string LineStation::NewRowUid() { return {}; }

LineStation::LineStation(std::string conninfo) : conninfo_(std::move(conninfo)) {}
LineStation::~LineStation() = default;

bool LineStation::Reach(std::string* error) {
  *error = kNotInBuild;
  return false;
}

LineStation::Sent LineStation::Upload(const std::vector<record::RecordRow>& /*rows*/) {
  Sent sent;
  Reach(&sent.failure);
  return sent;
}

std::optional<LineStation::Drawn> LineStation::DrawSerial(const std::string& /*series*/,
                                                          const std::string& /*station*/,
                                                          std::string* error) {
  Reach(error);
  return std::nullopt;
}

std::optional<std::vector<LineReleaseEntry>> LineStation::Releases(std::string* error) {
  Reach(error);
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> LineStation::FetchRelease(const std::string& /*name*/,
                                                              std::string* error) {
  Reach(error);
  return std::nullopt;
}

}  // namespace tolvarex::app
