// The line commands' server through the line library (PostgreSQL).
#include "line_client.h"

#include <utility>

#include "exit_status.h"
#include "line/line_schema.h"
#include "line/line_server.h"
#include "line/sha256.h"

namespace tolvarex::cli {

static_assert(LineClient::kMaxReleaseBytes == line::LineServer::kMaxReleaseBytes);

struct LineClient::Server {
  std::unique_ptr<line::LineServer> line;
};

namespace {

constexpr const char* kFixName = "; fix --line CONNINFO or TOLVAREX_LINE";
constexpr const char* kTryLater =
    "; check that the line server runs and that host and port are right, then try again";
constexpr const char* kGetLogin =
    "; ask the line server's administrator for a login it lets in from here, with a role "
    "(tolvarex_station, tolvarex_engineer or tolvarex_reader), and keep its password in "
    "~/.pgpass or the file PGPASSFILE names";

// A call the server refused changes nothing by being repeated; one cut off may work later.
LineFailure CallFailure(const line::LineServer& server, const std::string& error) {
  if (server.ConnectionLost()) {
    return {kExitLineUnreachable, error + "; try again once the line server answers"};
  }
  return {kExitLineRefused, error};
}

}  // namespace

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

std::optional<std::vector<LineRelease>> LineClient::Releases(LineFailure* failure) {
  std::string error;
  const auto listed = server_->line->ListReleases(&error);
  if (!listed) {
    *failure = CallFailure(*server_->line, error);
    return std::nullopt;
  }
  std::vector<LineRelease> releases;
  releases.reserve(listed->size());
  for (const line::ReleaseInfo& r : *listed) {
    releases.push_back({r.name, r.sha256, r.size, r.time, r.released_by});
  }
  return releases;
}

}  // namespace tolvarex::cli
