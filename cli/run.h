#pragma once
// One run of tolvarex: the global options, the output, the production record, and the steps
// every chip operation of a command takes (the export on a worker or here, its row, its result).
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "event_log.h"
#include "line_client.h"
#include "record/production_record.h"
#include "record/writer_identity.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::cli {

struct Operation;
struct Record;

// Options before the command, shared by every command.
struct Globals {
  std::string part;
  std::string writer;
  std::string simState;
  std::string writerPath;
  std::string writerSerial;
  bool yesUpdate = false;
  bool noUpdate = false;
  bool json = false;
  std::string recordPath;
  std::string station;
  std::string operatorName;
  bool noRecord = false;
  std::string codePage = "936";
  // The line server's connection string for the line commands; "" for $TOLVAREX_LINE.
  std::string line;
};

// The operation about to run, as its row of the production record will tell it.
struct RowNote {
  const Operation* op = nullptr;
  const Record* record = nullptr;
  std::optional<uint32_t> serialNumber;
};

struct Run {
  Globals globals;
  std::unique_ptr<EventLog> log;
  int32_t lastCode = TVX_RESULT_SUCCESS;
  // The answer the save dialog gives the library (project save).
  std::string pendingSavePath;
  // The production record; null when it is off or the command records nothing.
  std::unique_ptr<record::ProductionRecord> record;
  std::string station;
  std::string operatorName;
  std::optional<record::WriterIdentity> writer;
  std::optional<RowNote> note;
  bool rowLost = false;
  // The line server every row also goes to, when one is named; connected at the first row.
  std::optional<std::string> lineConninfo;
  std::unique_ptr<LineClient> line;
  std::chrono::steady_clock::time_point lineRetryAt{};
  bool lineFailureSaid = false;
};

// Runs one export. A long one runs on a worker while this thread follows the Status cell, as
// the window does, when anyone wants the progress; otherwise the export runs here.
int32_t RunExport(Run& run, int32_t (*exportFn)(WriterContext*), Record& record, bool longRunning);

// One chip operation with its log line and its row of the production record.
int32_t Perform(Run& run, const Operation& op, Record& record, bool autoStep = false,
                std::optional<uint32_t> serialNumber = {});

// Perform, and what the operation read into the record shown with a passing result.
int32_t PerformShowing(Run& run, const Operation& op, Record& record,
                       nlohmann::ordered_json (*shown)(const WriterContext& ctx));

// The summary line and the exit status for the final code, with the library's reason for a
// failure when it kept one.
int Finish(Run& run, int32_t code);

// The summary and exit status of a run whose operations passed but whose output file could not
// be written (its error already reported): "Save file error", code 114, status 6.
int FileNotWritten(Run& run);

}  // namespace tolvarex::cli
