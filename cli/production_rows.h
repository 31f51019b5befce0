#pragma once
// The production record as the command line keeps it: which file, and one row per chip
// operation, appended before anyone sees the operation's result.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "record/production_record.h"
#include "run.h"

namespace tolvarex::cli {

// --no-record, --record, $TOLVAREX_RECORD, else the default file: the record is on unless
// turned off, because a chip programmed without its row cannot be traced afterwards.
[[nodiscard]] std::optional<std::string> RecordPath(const Globals& g);

// The record at path, or a usage error that says how to name another or run without.
[[nodiscard]] std::unique_ptr<record::ProductionRecord> OpenRecordOrFail(
    const std::string& path, record::ProductionRecord::Access access);

// Names the operation about to run for its row, which the log's result hook then appends.
void NoteRow(Run& run, const Operation& op, const Record& record,
             std::optional<uint32_t> serialNumber = {});

// Before the result is printed: a result that anyone has seen has its row.
void AppendNotedRow(Run& run, int32_t code, double ms);

// The program its rows name: "tolvarex 1.1.0".
[[nodiscard]] std::string ToolVersion();

}  // namespace tolvarex::cli
