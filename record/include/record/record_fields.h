#pragma once
// A production record row as named fields: the one list that the CSV export and the JSON rows
// of tolvarex log are both made from, so the two can never name a field differently. The names
// are the record's column names (and the line server's).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "record/record_row.h"

namespace tolvarex::record {

// No value (a row without an image has no checksum), a text, a number, or a yes/no. Sums are
// texts "0x" and four upper-case digits, so that no reader takes them for amounts.
using FieldValue = std::variant<std::monostate, std::string, int64_t, bool>;

struct RowField {
  std::string_view name;
  FieldValue value;
};

// The names in the order RowFields gives them.
[[nodiscard]] std::span<const std::string_view> RowFieldNames();

// Every field of the row. resultText stands in for the row's own text when it has none (a row
// of a first-version file).
[[nodiscard]] std::vector<RowField> RowFields(const RecordRow& row, std::string_view resultText);

}  // namespace tolvarex::record
