#include "line/pg_session.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace tolvarex::line {
namespace {

// libpq's texts span lines and end in one; a station shows them on one line.
std::string OneLine(std::string_view text) {
  std::string line;
  bool blank = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = !line.empty();
      continue;
    }
    if (blank) line.push_back(' ');
    blank = false;
    line.push_back(c);
  }
  return line;
}

// The settings as PQconnectdbParams and PQpingParams take them; the pointers live as long as
// settings do.
struct Keywords {
  std::vector<const char*> keywords;
  std::vector<const char*> values;
};

Keywords KeywordsOf(const std::vector<std::pair<std::string, std::string>>& parameters) {
  Keywords k;
  for (const auto& [keyword, value] : parameters) {
    k.keywords.push_back(keyword.c_str());
    k.values.push_back(value.c_str());
  }
  k.keywords.push_back(nullptr);
  k.values.push_back(nullptr);
  return k;
}

PGconn* ConnectWith(const ConnectionSettings& settings) {
  const Keywords k = KeywordsOf(settings.Parameters());
  // expand_dbname 0: a dbname holding a whole connection string would slip past the checks
  // made on the string the caller gave.
  return PQconnectdbParams(k.keywords.data(), k.values.data(), 0);
}

// libpq's failure texts are translated and reworded between versions, so they are not read.
// A server that asked for a password answered; otherwise a ping tells whether any server
// answered at all: it counts an authentication request or any refusal but "starting up" as an
// answer. The ping waits at most 2 seconds (libpq's least): a server that just answered the
// connection answers it at once, and a silent host then costs its time-out once, not twice.
ConnectFailure WhyNotConnected(PGconn* conn, const ConnectionSettings& settings) {
  if (PQconnectionUsedPassword(conn) != 0) return ConnectFailure::kRefused;
  std::vector<std::pair<std::string, std::string>> parameters;
  for (const auto& parameter : settings.Parameters()) {
    if (parameter.first != "connect_timeout") parameters.push_back(parameter);
  }
  parameters.emplace_back("connect_timeout", "2");
  const Keywords k = KeywordsOf(parameters);
  switch (PQpingParams(k.keywords.data(), k.values.data(), 0)) {
    case PQPING_OK:
      return ConnectFailure::kRefused;
    case PQPING_NO_ATTEMPT:
      return ConnectFailure::kSettings;
    case PQPING_REJECT:
    case PQPING_NO_RESPONSE:
      break;
  }
  return ConnectFailure::kUnreachable;
}

// A library has no stderr of its own: the server's notices (a NOTICE from the init, the
// WARNING a shutting-down server sends) would land in the middle of a station's output.
void DropNotice(void*, const char*) {}

constexpr const char* kNoPassword =
    " (libpq reads the password from ~/.pgpass, the file PGPASSFILE names, or a service file)";

}  // namespace

std::unique_ptr<PgSession> PgSession::Open(ConnectionSettings settings, std::string* error,
                                           ConnectFailure* failure) {
  PGconn* conn = ConnectWith(settings);
  if (conn == nullptr) {
    *error = "cannot connect to the line server (" + settings.Describe() + "): out of memory";
    if (failure != nullptr) *failure = ConnectFailure::kUnreachable;
    return nullptr;
  }
  if (PQstatus(conn) != CONNECTION_OK) {
    const std::string reason = OneLine(PQerrorMessage(conn));
    *error = "cannot connect to the line server (" + settings.Describe() + "): " + reason;
    if (reason.find("no password supplied") != std::string::npos) *error += kNoPassword;
    if (failure != nullptr) *failure = WhyNotConnected(conn, settings);
    PQfinish(conn);
    return nullptr;
  }
  // Terse: a server message then carries no SQL text, whatever the statement was. Both settings
  // live in the PGconn and survive PQreset.
  PQsetErrorVerbosity(conn, PQERRORS_TERSE);
  PQsetNoticeProcessor(conn, DropNotice, nullptr);
  return std::unique_ptr<PgSession>(new PgSession(conn, std::move(settings)));
}

PgSession::~PgSession() { PQfinish(conn_); }

std::string PgSession::Login() const {
  const char* user = PQuser(conn_);
  return user != nullptr ? user : "";
}

std::string PgSession::ConnectionText() const {
  return "the connection to the line server (" + Describe() +
         ") is lost: " + OneLine(PQerrorMessage(conn_));
}

bool PgSession::Ready(std::string* error) {
  if (!broken_ && PQstatus(conn_) == CONNECTION_OK) return true;
  PQreset(conn_);
  if (PQstatus(conn_) == CONNECTION_OK) {
    broken_ = false;
    return true;
  }
  lost_ = true;
  sqlState_.clear();
  *error = "cannot reach the line server (" + Describe() + "): " + OneLine(PQerrorMessage(conn_));
  return false;
}

void PgSession::Failed(const PgResult& result, std::string* error) {
  const char* state = result.get() ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
  // Only the primary message: the context of an error inside a function quotes SQL.
  const char* primary =
      result.get() ? PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  // A failure the server did not put into words is libpq's own: the socket closed under a
  // write or a read. libpq does not always mark the connection bad for it (a failed write is
  // reported before the read that would), so it is treated as lost either way.
  if (PQstatus(conn_) != CONNECTION_OK || state == nullptr || primary == nullptr) {
    lost_ = true;
    broken_ = true;
    sqlState_.clear();
    *error = ConnectionText();
    return;
  }
  lost_ = false;
  sqlState_ = state;
  *error = "the line server refused: " + OneLine(primary);
}

PgResult PgSession::Exec(std::string_view sql, const PgParams& params, std::string* error,
                         bool binaryResult) {
  const std::string text(sql);
  PgResult result(PQexecParams(conn_, text.c_str(), params.Count(), params.Types(), params.Values(),
                               params.Lengths(), params.Formats(), binaryResult ? 1 : 0));
  if (!result.Ok()) Failed(result, error);
  return result;
}

bool PgSession::Script(const char* sql, std::string* error) {
  PgResult result(PQexec(conn_, sql));
  if (!result.Ok()) Failed(result, error);
  return result.Ok();
}

bool PgSession::Transaction(const std::function<bool(std::string*)>& body, std::string* error) {
  for (int attempt = 0;; ++attempt) {
    if (!Ready(error)) return false;
    if (Exec("BEGIN", PgParams(), error).Ok()) break;
    // Dead before anything ran: one more try on a new connection.
    if (!lost_ || attempt == 1) return false;
  }
  if (!body(error)) {
    if (lost_) {
      *error += "; nothing of this call was stored";
    } else {
      std::string ignored;
      (void)Exec("ROLLBACK", PgParams(), &ignored);
    }
    return false;
  }
  if (!Exec("COMMIT", PgParams(), error).Ok()) {
    if (lost_) *error += "; whether this call's change was stored is unknown";
    return false;
  }
  return true;
}

PgResult PgSession::Read(std::string_view sql, const PgParams& params, std::string* error,
                         bool binaryResult) {
  for (int attempt = 0;; ++attempt) {
    if (!Ready(error)) return PgResult();
    PgResult result = Exec(sql, params, error, binaryResult);
    if (result.Ok() || !lost_ || attempt == 1) return result;
  }
}

bool PgSession::Stream(std::string_view sql, const PgParams& params,
                       const std::function<void(const PgResult&)>& each, std::string* error) {
  const std::string text(sql);
  for (int attempt = 0;; ++attempt) {
    if (!Ready(error)) return false;
    bool delivered = false;
    bool ok = false;
    if (PQsendQueryParams(conn_, text.c_str(), params.Count(), params.Types(), params.Values(),
                          params.Lengths(), params.Formats(), 0) == 1) {
      PQsetSingleRowMode(conn_);
      ok = true;
      // Every result up to the null one is read, also after a failure, or the connection
      // stays busy for the next call.
      while (PGresult* raw = PQgetResult(conn_)) {
        PgResult result(raw);
        if (result.Status() == PGRES_SINGLE_TUPLE) {
          if (ok) {
            each(result);
            delivered = true;
          }
        } else if (!result.Ok() && ok) {
          ok = false;
          Failed(result, error);
        }
      }
      if (ok) return true;
    } else {
      Failed(PgResult(), error);
    }
    if (!lost_ || delivered || attempt == 1) return false;
  }
}

}  // namespace tolvarex::line
