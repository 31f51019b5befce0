// tolvarex serve: the line at a glance in a browser, read from this PC's production record or
// from the line server, until the process is stopped. Reads only: it never writes a row.
#include <cstdio>
#include <memory>
#include <string>

#include "commands.h"
#include "dash/dashboard.h"
#include "dash/http_front.h"
#include "exit_status.h"
#include "line_client.h"
#include "line_rows.h"
#include "production_rows.h"
#include "run.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

// Dashboard data from this PC's production record: each query goes straight to the owned
// ProductionRecord, whose error string already has the form the dashboard wants.
class RecordSource final : public dash::DashSource {
 public:
  explicit RecordSource(std::unique_ptr<record::ProductionRecord> db) : db_(std::move(db)) {}
  [[nodiscard]] std::string Kind() const override { return "record"; }
  bool NewestId(int64_t* id, std::string* error) override { return db_->NewestId(id, error); }
  bool Summarize(const record::SummaryWindow& window, record::RecordSummary* summary,
                 std::string* error) override {
    return db_->Summarize(window, summary, error);
  }
  bool RecentFailures(const std::string& since, int limit, std::vector<record::FailureRow>* rows,
                      std::string* error) override {
    return db_->RecentFailures(since, limit, rows, error);
  }
  bool StationStates(const std::string& since, std::vector<record::StationState>* stations,
                     std::string* error) override {
    return db_->StationStates(since, stations, error);
  }
  bool SeriesStates(std::vector<record::SeriesState>* series, std::string* error) override {
    return db_->SeriesStates(series, error);
  }

 private:
  std::unique_ptr<record::ProductionRecord> db_;
};

// The same queries answered by the line server; each call collects a LineFailure, and Said turns
// it into the dashboard's error string.
class LineSource final : public dash::DashSource {
 public:
  explicit LineSource(std::unique_ptr<LineClient> line) : line_(std::move(line)) {}
  [[nodiscard]] std::string Kind() const override { return "line"; }
  bool NewestId(int64_t* id, std::string* error) override {
    LineFailure failure;
    const auto newest = line_->NewestRowId(&failure);
    // id is written only when the server returned a row id; on failure it keeps whatever the
    // caller had.
    if (newest) *id = *newest;
    return Said(newest.has_value(), failure, error);
  }
  bool Summarize(const record::SummaryWindow& window, record::RecordSummary* summary,
                 std::string* error) override {
    LineFailure failure;
    return Said(line_->Summarize(window, summary, &failure), failure, error);
  }
  bool RecentFailures(const std::string& since, int limit, std::vector<record::FailureRow>* rows,
                      std::string* error) override {
    LineFailure failure;
    return Said(line_->RecentFailures(since, limit, rows, &failure), failure, error);
  }
  bool StationStates(const std::string& since, std::vector<record::StationState>* stations,
                     std::string* error) override {
    LineFailure failure;
    return Said(line_->StationStates(since, stations, &failure), failure, error);
  }
  bool SeriesStates(std::vector<record::SeriesState>* series, std::string* error) override {
    LineFailure failure;
    return Said(line_->SeriesStates(series, &failure), failure, error);
  }

 private:
  // Passes ok through and copies the failure text into error only when ok is false, so error is
  // untouched on success.
  static bool Said(bool ok, const LineFailure& failure, std::string* error) {
    if (!ok) *error = failure.text;
    return ok;
  }
  std::unique_ptr<LineClient> line_;
};

class ServeCommand final : public Command {
 public:
  ServeCommand()
      : Command("serve",
                "the line at a glance in a browser: yield per station and writer, chips per "
                "hour, the last failures, releases and serial series, from this PC's record or "
                "the line server (--line-server); read only, until stopped") {}

  int Execute(Run& run) override {
    std::string error;
    const auto address = dash::ParseListen(listen_, &error);
    if (!address) Usage(error);
    std::string token;
    // A token file sets the token for any address; without one only a loopback address is let
    // through, and the token stays empty.
    if (!tokenFile_.empty()) {
      const auto read = dash::ReadTokenFile(tokenFile_, &error);
      if (!read) Usage("--token-file " + error);
      token = *read;
    } else if (!dash::IsLoopback(address->host)) {
      // Anyone who can reach the port would see the line: not without a token.
      Usage("serve: --listen " + listen_ +
            " lets other computers in; give --token-file FILE (a token of at least " +
            std::to_string(dash::kMinTokenLength) + " characters) or listen on 127.0.0.1");
    }

    std::unique_ptr<dash::DashSource> source;
    std::string from;
    // Either --line-server or a --line conninfo alone switches to the line server; only when both
    // are absent is the local record read.
    if (lineServer_ || !run.globals.line.empty()) {
      const auto conninfo = NamedLineServer(run.globals);
      // --line-server with neither --line nor TOLVAREX_LINE gives no conninfo, and the run stops
      // with kExitLineNotNamed.
      if (!conninfo) {
        Stop(kExitLineNotNamed,
             "serve --line-server: no line server: give --line CONNINFO or set TOLVAREX_LINE");
      }
      LineFailure failure;
      auto line = LineClient::Connect(*conninfo, &failure);
      // A failed connection stops with the failure's own exit status and text.
      if (!line) Stop(failure.exitStatus, failure.text);
      from = "the line server (" + line->Describe() + ")";
      source = std::make_unique<LineSource>(std::move(line));
    } else {
      const auto path = RecordPath(run.globals);
      // No record path means the record is switched off, which leaves serve nothing to show and
      // makes it a usage error.
      if (!path)
        Usage("serve: the production record is off here (--no-record or $TOLVAREX_RECORD)");
      from = "the production record " + *path;
      // Opened with Access::kRead, matching the rule that serve never writes a row.
      source = std::make_unique<RecordSource>(
          OpenRecordOrFail(*path, record::ProductionRecord::Access::kRead));
    }

    // The dashboard owns the source from here; its messages go to stderr with a "tolvarex serve:"
    // prefix, leaving stdout for the one address line.
    dash::Dashboard dashboard(std::move(source), [](const std::string& text) {
      std::fprintf(stderr, "tolvarex serve: %s\n", text.c_str());
    });
    dash::HttpFront front(dashboard, token);
    // A port that cannot be bound is reported as a usage error before any address is printed.
    if (!front.Bind(*address, &error)) Usage("serve: " + error);
    const std::string host =
        address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host;
    // front.Port() is read after Bind, so with --listen on port 0 it prints the port actually
    // taken.
    std::printf("tolvarex serve: http://%s:%d/ shows %s%s (Ctrl+C stops)\n", host.c_str(),
                front.Port(), from.c_str(), token.empty() ? "" : "; a token is needed");
    // Flushed at once so a script reading a pipe sees the address before Run blocks.
    std::fflush(stdout);
    // Run blocks while serving; only its returning false ends in Stop, and otherwise the command
    // returns success.
    if (!front.Run()) Stop(kExitUsage, "serve: listening stopped");
    return kExitSuccess;
  }

 protected:
  void AddOptions(CLI::App& sub) override {
    sub.add_option("--listen", listen_,
                   "HOST:PORT to answer on (default 127.0.0.1:8080; port 0 takes a free one); an "
                   "address other computers reach needs --token-file");
    sub.add_option("--token-file", tokenFile_,
                   "FILE whose first line is the token every request must carry (Authorization: "
                   "Bearer TOKEN, or a browser's password prompt)");
    sub.add_flag("--line-server", lineServer_,
                 "the whole line from the line server (--line or $TOLVAREX_LINE) instead of this "
                 "PC's record");
  }

 private:
  // The loopback default is what lets serve start with no token file.
  std::string listen_ = "127.0.0.1:8080";
  std::string tokenFile_;
  bool lineServer_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeServeCommand() { return std::make_unique<ServeCommand>(); }

}  // namespace tolvarex::cli
