#pragma once
// A row of a station's local production record as the line server takes it. Both front ends
// commit a row locally first and upload it afterwards, so they share one translation: a field
// the local record gains reaches the server the same way from the window and the command line.
#include <optional>
#include <string>

#include "line/line_row.h"
#include "record/record_row.h"

namespace tolvarex::line {

// The server's row for a local one; nullopt with error when it cannot go to the server as it
// stands (a serial outcome the server does not know, or what CheckLineRow refuses).
[[nodiscard]] std::optional<LineRow> LineRowFromRecord(const record::RecordRow& row,
                                                       std::string* error);

}  // namespace tolvarex::line
