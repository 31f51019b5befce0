/*
 * Connects to the line server and keeps its schema in step with this program. Connect parses the
 * connection string and opens a PgSession, which the LineServer owns for its whole life.
 * SchemaVersion and Init share the catalog probe and version query defined below. Init holds an
 * advisory transaction lock while it reads the version, runs the missing migrations and writes the
 * new version. SchemaReady runs first in the data calls, compares the server's version with
 * CurrentLineSchemaVersion and remembers a match in schemaChecked_.
 */
#include "line/line_server.h"

#include "line/connection_settings.h"
#include "line/line_schema.h"
#include "line/pg_session.h"

namespace tolvarex::line {

LineServer::LineServer(std::unique_ptr<PgSession> session) : session_(std::move(session)) {}
LineServer::~LineServer() = default;

std::unique_ptr<LineServer> LineServer::Connect(const std::string& conninfo, std::string* error,
                                                ConnectFailure* failure) {
  auto settings = ConnectionSettings::Parse(conninfo, error);
  if (!settings) {
    if (failure != nullptr) *failure = ConnectFailure::kSettings;
    return nullptr;
  }
  // Open reports its own failure kind. kNone is written only after it succeeds.
  auto session = PgSession::Open(std::move(*settings), error, failure);
  if (!session) return nullptr;
  if (failure != nullptr) *failure = ConnectFailure::kNone;
  // The constructor is private, so std::make_unique cannot reach it and new is used. Connect is
  // the only way to get a LineServer.
  return std::unique_ptr<LineServer>(new LineServer(std::move(session)));
}

const std::string& LineServer::Describe() const { return session_->Describe(); }

std::string LineServer::Login() const { return session_->Login(); }

bool LineServer::ConnectionLost() const { return session_->Lost(); }

namespace {

// Looked up in the catalog rather than read, so an empty database answers 0 instead of an
// error about a missing table.
constexpr const char* kHasSchema =
    "SELECT EXISTS (SELECT FROM pg_catalog.pg_class c"
    " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
    " WHERE n.nspname = 'tolvarex' AND c.relname = 'tolvarex_schema')";
// Run only after kHasSchema found the table; a table with no row counts as version 0.
constexpr const char* kVersion = "SELECT version FROM tolvarex.tolvarex_schema";

// Two administrators starting an init at once would both see the old version; this lock (a
// number of the line's own) makes the second wait and then find the work done.
constexpr const char* kInitLock = "SELECT pg_advisory_xact_lock(7458270331)";

// PostgreSQL's SQLSTATE for insufficient_privilege, used to add to the error who must run the
// init.
constexpr const char* kInsufficientPrivilege = "42501";

}  // namespace

std::optional<int> LineServer::SchemaVersion(std::string* error) {
  session_->NewCall();
  PgResult has = session_->Read(kHasSchema, PgParams(), error);
  if (!has.Ok()) return std::nullopt;
  // "t" is PostgreSQL's text form of a true boolean.
  if (has.Text(0, 0) != "t") return 0;
  PgResult version = session_->Read(kVersion, PgParams(), error);
  if (!version.Ok()) return std::nullopt;
  return version.Rows() == 0 ? 0 : static_cast<int>(version.Int(0, 0));
}

bool LineServer::Init(std::string* error, int* found) {
  session_->NewCall();
  const int current = CurrentLineSchemaVersion();
  return session_->Transaction(
      [&](std::string* error) {
        // The lock is transaction-scoped and held until commit or rollback. A second init
        // therefore waits, then reads the version the first one wrote.
        if (!session_->Exec(kInitLock, PgParams(), error).Ok()) return false;
        PgResult has = session_->Exec(kHasSchema, PgParams(), error);
        if (!has.Ok()) return false;
        int version = 0;
        if (has.Text(0, 0) == "t") {
          PgResult read = session_->Exec(kVersion, PgParams(), error);
          if (!read.Ok()) return false;
          if (read.Rows() > 0) version = static_cast<int>(read.Int(0, 0));
        }
        if (found != nullptr) *found = version;
        if (version > current) {
          *error = "the line server's schema is version " + std::to_string(version) +
                   ", newer than this program's " + std::to_string(current) +
                   ": update the program";
          return false;
        }
        // Example: a server found at 1, with current 2, runs only the version 2 step; a server
        // found at 0 runs every step.
        for (const LineMigration& step : LineMigrations()) {
          if (step.version <= version) continue;
          if (!session_->Script(step.script, error)) {
            *error += " (while creating schema version " + std::to_string(step.version) + ")";
            if (session_->SqlState() == kInsufficientPrivilege) {
              *error += ": the init is run by the database's owner, the line's administrator";
            }
            return false;
          }
        }
        // A schema that is already current gets no write, so migrated_at keeps its value.
        if (version == current) return true;
        PgParams params;
        params.Int(current);
        return session_
            ->Exec(
                "INSERT INTO tolvarex.tolvarex_schema (only_row, version) VALUES (true, $1)"
                " ON CONFLICT (only_row) DO UPDATE SET version = EXCLUDED.version,"
                " migrated_at = now()",
                params, error)
            .Ok();
      },
      error);
}

bool LineServer::SchemaReady(std::string* error) {
  // Only success is cached; a mismatch or a failed read is checked again on the next call.
  if (schemaChecked_) return true;
  const auto version = SchemaVersion(error);
  if (!version) return false;
  const int current = CurrentLineSchemaVersion();
  if (*version == current) {
    schemaChecked_ = true;
    return true;
  }
  if (*version == 0) {
    *error = "the line server (" + Describe() +
             ") has no Tolvarex schema yet: its administrator runs the line init first";
  } else if (*version < current) {
    *error = "the line server's schema is version " + std::to_string(*version) +
             ", this program needs " + std::to_string(current) +
             ": its administrator runs the line init to migrate it";
  } else {
    *error = "the line server's schema is version " + std::to_string(*version) +
             ", newer than this program's " + std::to_string(current) + ": update the program";
  }
  return false;
}

}  // namespace tolvarex::line
