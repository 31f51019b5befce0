// tolvarex log: rows of the production record that pass a filter, as CSV into a file or onto
// stdout, or as "row" events with --json.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "exit_status.h"
#include "front/result_texts.h"
#include "parts.h"
#include "production_rows.h"
#include "record/record_csv.h"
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

nlohmann::ordered_json RowFields(const record::RecordRow& row) {
  return {{"time", row.time},
          {"station", row.station},
          {"writer-path", row.writerPath},
          {"writer-serial", row.writerSerial},
          {"part", row.part},
          {"operation", row.operation},
          {"image-checksum",
           row.imageChecksum ? nlohmann::ordered_json(Hex(*row.imageChecksum, 4)) : nullptr},
          {"image-name", row.imageName},
          {"serial-number", row.serialNumber ? nlohmann::ordered_json(*row.serialNumber) : nullptr},
          {"code", row.resultCode},
          {"text", front::ResultText(row.resultCode)},
          {"ms", row.milliseconds}};
}

// A file that could not be written: the output is an export, so this is no success.
int SaveFileError(Run& run, const std::string& what) {
  run.log->Error(what + ": Save file error (" + std::strerror(errno) + ")");
  run.log->Summary(TVX_RESULT_SUCCESS, kExitProjectFile);
  return kExitProjectFile;
}

class LogCommand final : public Command {
 public:
  LogCommand()
      : Command("log",
                "rows of the production record as CSV (or JSON lines with --json), oldest "
                "first") {}

  int Execute(Run& run) override {
    const record::RecordFilter filter = Filter();
    const auto path = RecordPath(run.globals);
    if (!path) Usage("log: the production record is off here (--no-record or $TOLVAREX_RECORD)");
    const auto db = OpenRecordOrFail(*path, record::ProductionRecord::Access::kRead);

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, std::fclose);
    std::FILE* csv = nullptr;
    if (!csv_.empty()) {
      file.reset(std::fopen(csv_.c_str(), "wb"));
      if (!file) return SaveFileError(run, csv_);
      csv = file.get();
    } else if (!run.globals.json) {
      csv = stdout;
    }
    const auto put = [&](const std::string& text) {
      if (csv != nullptr) std::fwrite(text.data(), 1, text.size(), csv);
    };
    put(record::CsvHeader());
    size_t rows = 0;
    std::string error;
    const bool read = db->Query(
        filter,
        [&](const record::RecordRow& row) {
          ++rows;
          put(record::CsvLine(row, front::ResultText(row.resultCode)));
          if (run.globals.json) run.log->Row(RowFields(row));
        },
        &error);
    if (!read) Usage("production record " + error);
    // Rows on standard output are an export too: a full disk or a closed pipe behind it is no
    // success.
    std::FILE* const out = csv_.empty() ? stdout : csv;
    bool written = std::fflush(out) == 0 && !std::ferror(out);
    if (!csv_.empty()) written = std::fclose(file.release()) == 0 && written;
    if (!written) return SaveFileError(run, csv_.empty() ? std::string("standard output") : csv_);
    if (!csv_.empty() && !run.globals.json) {
      std::fprintf(stderr, "tolvarex: %zu rows written to %s\n", rows, csv_.c_str());
    }
    run.log->Summary(TVX_RESULT_SUCCESS, kExitSuccess);
    return kExitSuccess;
  }

 protected:
  void AddOptions(CLI::App& sub) override {
    sub.add_option("--serial", serial_, "only this serial number, hexadecimal");
    sub.add_option("--since", since_,
                   "only from this UTC date or time on: YYYY-MM-DD[THH[:MM[:SS[.mmm]]]]");
    sub.add_option("--until", until_, "only up to the end of this UTC date or time (same forms)");
    sub.add_option("--result", result_, "only pass, fail, or this result code");
    sub.add_option("--csv", csv_, "write the CSV into FILE instead of stdout");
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

  std::string serial_, since_, until_, result_, csv_;
};

}  // namespace

std::unique_ptr<Command> MakeLogCommand() { return std::make_unique<LogCommand>(); }

}  // namespace tolvarex::cli
