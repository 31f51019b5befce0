// The line commands in a build without the line server client (no libpq): nothing connects, so
// no LineClient exists and its members are never reached. The commands check InBuild() first
// and say so.
#include <utility>

#include "exit_status.h"
#include "line_client.h"

namespace tolvarex::cli {

// Left empty because nothing here reaches a server; it still has to be a complete type here so
// that the unique_ptr member can be destroyed by the destructor defined below.
struct LineClient::Server {};

namespace {

// The one reason every call below gives, so a command or run reports the same text whichever entry
// point it reached first.
constexpr const char* kNotBuilt = "this build has no line server client (no PostgreSQL client)";

}  // namespace

// Line commands and Main check this first, so in this build the remaining members are reached only
// through a failed Connect, never on a live client.
bool LineClient::InBuild() { return false; }

// No name can be checked without the client, so every name is refused with the same reason.
bool LineClient::CheckReleaseName(const std::string&, std::string* error) {
  *error = kNotBuilt;
  return false;
}

// Zero: no schema version is known to this build.
int LineClient::CurrentSchemaVersion() { return 0; }

LineClient::LineClient(std::unique_ptr<Server> server) : server_(std::move(server)) {}
// Defaulted here, after Server is complete, so that the destructor of the unique_ptr<Server>
// member compiles.
LineClient::~LineClient() = default;

// Always nullptr with the usage status, 2, which the help footer lists as "a build without the
// line server client", so no LineClient object is ever made here.
std::unique_ptr<LineClient> LineClient::Connect(const std::string&, LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return nullptr;
}

// A function-local static, so the returned reference stays valid after the call.
const std::string& LineClient::Describe() const {
  static const std::string none;
  return none;
}

// Empty: there is no login without a connection.
std::string LineClient::Login() const { return {}; }

std::optional<int> LineClient::Init(LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return std::nullopt;
}

std::optional<LineRelease> LineClient::Release(const std::string&, std::span<const uint8_t>,
                                               const std::string&, LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return std::nullopt;
}

std::optional<int64_t> LineClient::NewestRowId(LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return std::nullopt;
}

bool LineClient::Summarize(const record::SummaryWindow&, record::RecordSummary*,
                           LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return false;
}

bool LineClient::RecentFailures(const std::string&, int, std::vector<record::FailureRow>*,
                                LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return false;
}

bool LineClient::StationStates(const std::string&, std::vector<record::StationState>*,
                               LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return false;
}

bool LineClient::SeriesStates(std::vector<record::SeriesState>*, LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return false;
}

std::optional<std::vector<LineRelease>> LineClient::Releases(LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> LineClient::FetchRelease(const std::string&,
                                                             LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return std::nullopt;
}

// Empty, and PrepareLineRow treats an empty identity as "no random identity", so a row is never
// marked pending for a server this build cannot reach.
std::string LineClient::NewRowUid() { return {}; }

bool LineClient::Rows(std::optional<uint32_t>, int,
                      const std::function<void(const record::RecordRow&)>&, LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return false;
}

bool LineClient::CreateSeries(const LineSeries&, LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return false;
}

std::optional<LineSeries> LineClient::FindSeries(const std::string&, LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return std::nullopt;
}

std::optional<uint32_t> LineClient::Draw(const std::string&, const std::string&,
                                         LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return std::nullopt;
}

std::optional<std::vector<uint32_t>> LineClient::Lease(const std::string&, const std::string&, int,
                                                       LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return std::nullopt;
}

bool LineClient::ReturnLease(const std::string&, const std::string&, const std::vector<uint32_t>&,
                             LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return false;
}

bool LineClient::GiveBack(const std::string&, uint32_t, const std::string&, LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return false;
}

// Reports through a plain error string, unlike the calls around it that take a LineFailure with an
// exit status.
std::optional<std::string> LineClient::SerialText(const LineSeries&, uint32_t, std::string* error) {
  *error = kNotBuilt;
  return std::nullopt;
}

// Failing here makes SendPendingRows stop at the first pending row, so every row stays pending in
// the local record.
std::optional<LineClient::Stored> LineClient::Upload(const record::RecordRow&,
                                                     LineFailure* failure) {
  *failure = {kExitUsage, kNotBuilt};
  return std::nullopt;
}

}  // namespace tolvarex::cli
