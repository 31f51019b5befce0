#pragma once
// One connection to the line server and the rules every call follows on it: values only as
// parameters, one transaction per call, error texts without SQL or secrets, and what happens
// when the server went away.
//
// When a call finds the connection dead before its transaction began (the server restarted
// while the station was idle), nothing of the call has run, so it reconnects once and runs the
// call on the new connection. When the connection dies inside a transaction the call fails:
// before COMMIT the server rolled it back; during COMMIT nobody can tell whether it was stored.
// The next call reconnects. Calls that only read are run again after any loss before they
// delivered a row.
#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "line/connect_failure.h"
#include "line/connection_settings.h"
#include "line/pg_params.h"
#include "line/pg_result.h"

namespace tolvarex::line {

class PgSession {
 public:
  // nullptr with error when the server cannot be reached or refuses the login; failure (when
  // not null) says which.
  [[nodiscard]] static std::unique_ptr<PgSession> Open(ConnectionSettings settings,
                                                       std::string* error,
                                                       ConnectFailure* failure = nullptr);
  ~PgSession();
  PgSession(const PgSession&) = delete;
  PgSession& operator=(const PgSession&) = delete;

  [[nodiscard]] const std::string& Describe() const { return settings_.Describe(); }
  // The login the server knows this connection by (libpq's default when the string names none).
  [[nodiscard]] std::string Login() const;
  // Whether the last failure was the connection (try again later) rather than the server
  // refusing what was asked (trying again changes nothing).
  [[nodiscard]] bool Lost() const { return lost_; }
  // Forgets the last failure: each of the line's calls starts afresh.
  void NewCall() {
    lost_ = false;
    sqlState_.clear();
  }
  // The SQLSTATE of the last statement the server refused, "" otherwise.
  [[nodiscard]] const std::string& SqlState() const { return sqlState_; }

  // One statement inside a transaction body; a failed result with error set otherwise.
  [[nodiscard]] PgResult Exec(std::string_view sql, const PgParams& params, std::string* error,
                              bool binaryResult = false);
  // A fixed script of several statements without parameters (the schema's migrations).
  bool Script(const char* sql, std::string* error);

  // Runs body between BEGIN and COMMIT (ROLLBACK when it returns false) under the rules above.
  bool Transaction(const std::function<bool(std::string*)>& body, std::string* error);
  // One read-only statement outside any transaction body, run again on a new connection when
  // the old one was found dead.
  [[nodiscard]] PgResult Read(std::string_view sql, const PgParams& params, std::string* error,
                              bool binaryResult = false);
  // One read-only statement whose rows are handed to each as they arrive, one row per result,
  // so a long record never has to fit in memory at once.
  bool Stream(std::string_view sql, const PgParams& params,
              const std::function<void(const PgResult&)>& each, std::string* error);

 private:
  PgSession(PGconn* conn, ConnectionSettings settings)
      : conn_(conn), settings_(std::move(settings)) {}
  bool Ready(std::string* error);
  void Failed(const PgResult& result, std::string* error);
  [[nodiscard]] std::string ConnectionText() const;

  PGconn* conn_;
  ConnectionSettings settings_;
  bool lost_ = false;
  bool broken_ = false;  // reset before the next statement, whatever libpq's status says
  std::string sqlState_;
};

}  // namespace tolvarex::line
