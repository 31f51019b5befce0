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

// The header line and one line per row, each with its CRLF: the fields of RowFields, in their
// order and by their names. Numbers are decimal, the serial number too; the checksum is "0x" and
// four digits; pending is 1 or 0; a value the row does not have is empty.
[[nodiscard]] std::string CsvHeader();
[[nodiscard]] std::string CsvLine(const RecordRow& row, std::string_view resultText);

}  // namespace tolvarex::record
