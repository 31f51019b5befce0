/*
 * Turns record rows into CSV text. CsvHeader writes the column names and CsvLine writes one row's
 * values, both in the order RowFields gives, and each line ends in CR LF.
 */
#include "record/record_csv.h"

#include <type_traits>
#include <variant>

#include "record/record_fields.h"

namespace tolvarex::record {

std::string CsvText(std::string_view text) {
  std::string field;
  // Text starting with =, +, -, @, tab or CR gets a leading apostrophe so a spreadsheet does not
  // read the cell as a formula.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
    field = "'";
  }
  field += text;
  // Quoting happens only when a comma, quote, CR or LF is present; inner quotes are doubled, so
  // a"b becomes "a""b".
  if (field.find_first_of(",\"\r\n") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string CsvHeader() {
  std::string line;
  for (const std::string_view name : RowFieldNames()) {
    if (!line.empty()) line += ',';
    line += name;
  }
  return line + "\r\n";
}

std::string CsvLine(const RecordRow& row, std::string_view resultText) {
  std::string line;
  for (const RowField& field : RowFields(row, resultText)) {
    line += std::visit(
        [](const auto& value) -> std::string {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            return "";
          } else if constexpr (std::is_same_v<T, std::string>) {
            return CsvText(value);
          } else if constexpr (std::is_same_v<T, bool>) {
            return value ? "1" : "0";
          } else {
            return std::to_string(value);
          }
        },
        field.value);
    line += ',';
  }
  // Every value is followed by a comma, and the last one is turned into the CR of the line end;
  // RowFields always yields fields, so the line is never empty here.
  line.back() = '\r';
  return line + "\n";
}

}  // namespace tolvarex::record
