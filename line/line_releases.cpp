// Released projects: stored once under a name with their SHA-256, checked on every fetch.
#include "line/line_server.h"
#include "line/pg_session.h"
#include "line/sha256.h"

namespace tolvarex::line {
namespace {

// PostgreSQL SQLSTATE codes for unique_violation and insufficient_privilege.
constexpr const char* kUniqueViolation = "23505";
constexpr const char* kInsufficientPrivilege = "42501";

}  // namespace

// A release name appears in menus, on command lines and in the record: printable, no blanks
// at either end, so what an operator sees is all there is.
bool LineServer::CheckReleaseName(const std::string& name, std::string* error) {
  // The length counts bytes, so 128 limits UTF-8 bytes, not characters. E.g. " v1" is refused for
  // its leading blank.
  bool ok = !name.empty() && name.size() <= 128 && name.front() != ' ' && name.back() != ' ';
  // Bytes from 0x80 up pass, so multi-byte UTF-8 names are allowed; tabs, newlines and DEL are
  // refused.
  for (unsigned char c : name) ok = ok && c >= 0x20 && c != 0x7F;
  if (!ok) {
    *error =
        "a release name is 1 to 128 characters without control characters and without "
        "blanks at either end";
  }
  return ok;
}

bool LineServer::Release(const std::string& name, std::span<const uint8_t> avj,
                         const std::string& releasedBy, std::string* error) {
  session_->NewCall();
  // The name, the releaser, the size and the hash are all checked before SchemaReady touches the
  // server.
  if (!CheckReleaseName(name, error)) return false;
  if (releasedBy.empty()) {
    *error = "a release needs the name of who releases it";
    return false;
  }
  if (avj.empty() || avj.size() > kMaxReleaseBytes) {
    *error = "release \"" + name + "\": a project file of " + std::to_string(avj.size()) +
             " bytes is " + (avj.empty() ? "empty" : "larger than 64 MiB");
    return false;
  }
  const std::string sha256 = Sha256Hex(avj);
  if (sha256.empty()) {
    *error = "release \"" + name + "\": no SHA-256 could be computed (libcrypto failed)";
    return false;
  }
  if (!SchemaReady(error)) return false;
  return session_->Transaction(
      [&](std::string* error) {
        PgParams params;
        params.Text(name).Bytes(avj).Text(sha256).Text(releasedBy);
        if (session_
                ->Exec("INSERT INTO tolvarex.release (name, content, sha256, released_by)"
                       " VALUES ($1, $2, $3, $4)",
                       params, error)
                .Ok()) {
          return true;
        }
        // Read after the failed insert. A name taken already replaces the server's message, since
        // a release is never overwritten; a missing privilege only appends the role hint to it.
        if (session_->SqlState() == kUniqueViolation) {
          *error = "a project is released as \"" + name +
                   "\" already: release it under a new "
                   "name";
        } else if (session_->SqlState() == kInsufficientPrivilege) {
          *error += " (releasing needs the tolvarex_engineer role)";
        }
        return false;
      },
      error);
}

std::optional<std::vector<uint8_t>> LineServer::FetchRelease(const std::string& name,
                                                             std::string* error) {
  session_->NewCall();
  if (!CheckReleaseName(name, error) || !SchemaReady(error)) return std::nullopt;
  PgParams params;
  params.Text(name);
  // Binary: the bytes arrive as they are instead of as hex text twice their size.
  PgResult result = session_->Read("SELECT content, sha256 FROM tolvarex.release WHERE name = $1",
                                   params, error, true);
  if (!result.Ok()) return std::nullopt;
  if (result.Rows() == 0) {
    *error = "no project is released as \"" + name + "\"";
    return std::nullopt;
  }
  // The span points into result's memory, so the bytes are copied into a vector before result goes
  // away.
  const std::span<const uint8_t> content = result.Bytes(0, 0);
  const std::string stored = result.Text(0, 1);
  const std::string actual = Sha256Hex(content);
  // The hash is recomputed on every fetch. A mismatch or a failed hash refuses the release instead
  // of handing out bytes that changed.
  if (actual.empty() || actual != stored) {
    *error = "release \"" + name + "\" does not match its SHA-256 (stored " + stored +
             ", its bytes give " + (actual.empty() ? "no hash" : actual) +
             "): it changed on the server after it was released; do not program it";
    return std::nullopt;
  }
  return std::vector<uint8_t>(content.begin(), content.end());
}

std::optional<std::vector<ReleaseInfo>> LineServer::ListReleases(std::string* error) {
  session_->NewCall();
  if (!SchemaReady(error)) return std::nullopt;
  // Oldest release first; the name orders releases stored at the same moment.
  PgResult result = session_->Read(
      "SELECT name, sha256, size,"
      " to_char(released_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'), released_by"
      " FROM tolvarex.release ORDER BY released_at, name",
      PgParams(), error);
  if (!result.Ok()) return std::nullopt;
  std::vector<ReleaseInfo> releases;
  for (int row = 0; row < result.Rows(); ++row) {
    releases.push_back({result.Text(row, 0), result.Text(row, 1), result.Int(row, 2),
                        result.Text(row, 3), result.Text(row, 4)});
  }
  return releases;
}

}  // namespace tolvarex::line
