#pragma once
// The production record as CSV (RFC 4180: comma-separated, CRLF line ends, a field with a
// comma, a quote or a line end in quotes, quotes doubled), for a spreadsheet or a script.
#include <string>
#include <string_view>

#include "record/record_row.h"

namespace tolvarex::record {

// A text field. A text that starts with = + - @ or a tab or CR gets a leading apostrophe, so
// that a spreadsheet shows a file name such as "=cmd|..." instead of running it as a formula.
[[nodiscard]] std::string CsvText(std::string_view text);

// The header line and one line per row, each with its CRLF. Checksum and serial number are
// hexadecimal as the log shows them; empty when the row has none.
[[nodiscard]] std::string CsvHeader();
[[nodiscard]] std::string CsvLine(const RecordRow& row, std::string_view resultText);

}  // namespace tolvarex::record
