// tolvarex log: rows of the production record that pass a filter, as CSV into a file or onto
// stdout, or as "row" events with --json.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "base/file_replace.h"
#include "commands.h"
#include "exit_status.h"
#include "front/result_texts.h"
#include "line_client.h"
#include "line_rows.h"
#include "parts.h"
#include "production_rows.h"
#include "record/record_csv.h"
#include "record/record_fields.h"
#include "record/record_time.h"
#include "run.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

std::string TimeBound(const std::string& text, const char* option) {
  const auto bound = record::ParseTimeBound(text);
  if (!bound) {
    Usage(std::string("bad date for ") + option + ": '" + text +
          "' (UTC: YYYY-MM-DD, optionally THH, :MM, :SS, .mmm)");
  }
  return *bound;
}

// The row's fields as the CSV names them, with the same values; a value the row does not have
// is null.
nlohmann::ordered_json RowObject(const record::RecordRow& row) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const record::RowField& field :
       record::RowFields(row, front::RowResultText(row.resultCode))) {
    object[std::string(field.name)] = std::visit(
        [](const auto& value) -> nlohmann::ordered_json {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>) {
            return nullptr;
          } else {
            return value;
          }
        },
        field.value);
  }
  return object;
}

// What --help says the rows hold: the record's names, as CSV and JSON give them.
std::string FieldList() {
  std::string text = "Each row (the CSV header, the \"row\" of each JSON event):";
  size_t width = text.size();
  for (const std::string_view name : record::RowFieldNames()) {
    if (width + name.size() + 2 > 90) {
      text += "\n ";
      width = 1;
    }
    text += " ";
    text += name;
    width += name.size() + 1;
  }
  return text;
}

// A file that could not be written: the output is an export, so this is no success.
int SaveFileError(Run& run, const std::string& what, const std::string& reason) {
  run.log->Error(what + ": Save file error (" + reason + ")");
  return FileNotWritten(run);
}

class LogCommand final : public Command {
 public:
  LogCommand()
      : Command("log",
                "rows of the production record as CSV (or JSON lines with --json), oldest "
                "first") {}

  int Execute(Run& run) override {
    const record::RecordFilter filter = Filter();
    std::unique_ptr<record::ProductionRecord> db;
    if (!lineServer_) {
      const auto path = RecordPath(run.globals);
      if (!path) Usage("log: the production record is off here (--no-record or $TOLVAREX_RECORD)");
      db = OpenRecordOrFail(*path, record::ProductionRecord::Access::kRead);
    }

    // A file is built whole and then replaces what was there, so a full disk leaves the old
    // export; rows go to standard output as they come.
    std::string text;
    std::FILE* const out = csv_.empty() && !run.globals.json ? stdout : nullptr;
    const auto put = [&](const std::string& part) {
      if (!csv_.empty()) {
        text += part;
      } else if (out != nullptr) {
        std::fwrite(part.data(), 1, part.size(), out);
      }
    };
    put(record::CsvHeader());
    size_t rows = 0;
    const auto each = [&](const record::RecordRow& row) {
      ++rows;
      put(record::CsvLine(row, front::RowResultText(row.resultCode)));
      if (run.globals.json) run.log->Row(RowObject(row));
    };
    if (db) {
      std::string error;
      if (!db->Query(filter, each, &error)) Usage("production record " + error);
    } else {
      ReadLineServer(run, filter, each);
    }
    if (!csv_.empty()) {
      std::error_code failed;
      if (!base::ReplaceFileContents(
              csv_, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), nullptr,
              &failed)) {
        return SaveFileError(run, csv_, failed.message());
      }
    } else if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      // Rows on standard output are an export too: a full disk or a closed pipe behind it is
      // no success.
      return SaveFileError(run, "standard output", std::strerror(errno));
    }
    if (!csv_.empty() && !run.globals.json) {
      std::fprintf(stderr, "tolvarex: %zu rows written to %s\n", rows, csv_.c_str());
    }
    run.log->Summary(TVX_RESULT_SUCCESS, kExitSuccess);
    return kExitSuccess;
  }

 protected:
  void AddOptions(CLI::App& sub) override {
    sub.add_option("--serial", serial_,
                   "only rows of this serial_number, given in hexadecimal (the rows show it in "
                   "decimal)");
    sub.add_option("--since", since_,
                   "only from this UTC date or time on: YYYY-MM-DD[THH[:MM[:SS[.mmm]]]]");
    sub.add_option("--until", until_, "only up to the end of this UTC date or time (same forms)");
    sub.add_option("--result", result_, "only pass, fail, or this result_code");
    sub.add_option("--csv", csv_, "write the CSV into FILE instead of stdout");
    sub.add_flag("--line-server", lineServer_,
                 "the rows of the whole line, from the line server (--line or $TOLVAREX_LINE), "
                 "instead of this PC's record; the id is the server's");
    sub.footer(FieldList);
  }

 private:
  [[nodiscard]] record::RecordFilter Filter() const {
    record::RecordFilter filter;
    if (!serial_.empty()) filter.serialNumber = ParseHex32(serial_, "--serial");
    if (!since_.empty()) filter.since = TimeBound(since_, "--since");
    if (!until_.empty()) filter.until = TimeBound(until_, "--until");
    if (SameNoCase(result_, "pass")) {
      filter.result = record::RecordFilter::Result::kPass;
    } else if (SameNoCase(result_, "fail")) {
      filter.result = record::RecordFilter::Result::kFail;
    } else if (!result_.empty()) {
      filter.result = record::RecordFilter::Result::kCode;
      filter.code = static_cast<int32_t>(ParseNumber(result_, 10, "--result", 0xFFFF));
    }
    return filter;
  }

  // The server's rows through the same filter: the server narrows by number and pass or fail,
  // the times and a code are compared here as the local record compares them.
  static void ReadLineServer(Run& run, const record::RecordFilter& filter,
                             const std::function<void(const record::RecordRow&)>& each) {
    const auto conninfo = NamedLineServer(run.globals);
    if (!conninfo) {
      Stop(kExitLineNotNamed,
           "log --line-server: no line server: give --line CONNINFO or set TOLVAREX_LINE");
    }
    LineFailure failure;
    if (!run.line) run.line = LineClient::Connect(*conninfo, &failure);
    if (!run.line) Stop(failure.exitStatus, failure.text);
    using Result = record::RecordFilter::Result;
    const int result = filter.result == Result::kPass ? 1 : filter.result == Result::kFail ? 2 : 0;
    const bool read = run.line->Rows(
        filter.serialNumber, result,
        [&](const record::RecordRow& row) {
          if (!filter.since.empty() && row.time < filter.since) return;
          if (!filter.until.empty() && row.time.compare(0, filter.until.size(), filter.until) > 0)
            return;
          if (filter.result == Result::kCode && row.resultCode != filter.code) return;
          each(row);
        },
        &failure);
    if (!read) Stop(failure.exitStatus, failure.text);
  }

  std::string serial_, since_, until_, result_, csv_;
  bool lineServer_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeLogCommand() { return std::make_unique<LogCommand>(); }

}  // namespace tolvarex::cli
