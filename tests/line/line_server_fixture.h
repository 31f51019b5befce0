#pragma once
// The PostgreSQL server the line tests run against, and what they need beside the library:
// plain SQL as any login (to see what the server holds, to try what a role may not do, or to
// change a row behind the library's back), and login users of each role, their passwords only
// in a password file of this process's own.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "line/line_row.h"
#include "line/line_server.h"

namespace tolvarex::line {

// The answer to one statement: rows as text (nullopt for NULL), or the server's error.
struct SqlAnswer {
  bool ok = false;
  std::string error;
  std::vector<std::vector<std::optional<std::string>>> rows;
  // The one value of a one-row, one-column answer ("" when there is none).
  [[nodiscard]] std::string Value() const {
    return rows.size() == 1 && rows[0].size() == 1 ? rows[0][0].value_or("") : "";
  }
};

enum class Login { kAdmin, kStation, kStation2, kEngineer, kReader };

class LineServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // A connection string for the login; over TCP (127.0.0.1) instead of the socket when tcp.
  [[nodiscard]] static std::string Conninfo(Login login, bool tcp = false);
  [[nodiscard]] static std::string LoginName(Login login);
  [[nodiscard]] static std::unique_ptr<LineServer> ConnectAs(Login login, bool tcp = false);
  // One statement on a connection of its own.
  static SqlAnswer Sql(Login login, const std::string& sql,
                       const std::vector<std::optional<std::string>>& params = {});
  static SqlAnswer Sql(const std::string& conninfo, const std::string& sql,
                       const std::vector<std::optional<std::string>>& params = {});

  // A name no other test process and no earlier run on this server uses.
  [[nodiscard]] static std::string Unique(const std::string& name);
  // A series the engineer creates, named uniquely after name.
  [[nodiscard]] static std::string NewSeries(const std::string& name, uint32_t first, uint32_t last,
                                             uint32_t step = 1, const std::string& text = "");
  // A valid row of station without a serial; the time is fixed unless given.
  [[nodiscard]] static LineRow Row(const std::string& station,
                                   const std::string& time = "2026-12-16T14:03:07.250Z");
  // The row with a serial and the outcome its result calls for (failed rows: spent unless
  // returned is asked for).
  [[nodiscard]] static LineRow SerialRow(const std::string& station, const std::string& series,
                                         uint32_t number, bool passed, bool returned = false);
  // "state station row_uid" of a number as the server holds it, "" when it has no such row.
  [[nodiscard]] static std::string SerialState(const std::string& series, uint32_t number);

  // The folder scripts/pg-scratch.sh runs the server in; "" when the server came from
  // TOLVAREX_TEST_LINE alone (then the restart tests skip).
  [[nodiscard]] static const std::string& ServerDir();
  // pg_ctl restart -m immediate through the script; false when it failed.
  static bool RestartServer();

 private:
  static std::string skip_;
};

}  // namespace tolvarex::line
