/*
 * Pairs each value of a RecordRow with its column name, in one fixed order shared by every
 * consumer such as the CSV header and lines. The names sit in kNames, and RowFields builds its
 * values array in the same positions. Optional row members become an empty value when unset. The
 * compile-time check compares only the counts of names and values, not their order.
 */
#include "record/record_fields.h"

#include <array>
#include <cstdio>

namespace tolvarex::record {
namespace {

// Position is the link between a name and its value in RowFields, so a column is added or moved in
// both lists at the same index.
constexpr std::array<std::string_view, 23> kNames{"id",
                                                  "row_uid",
                                                  "time",
                                                  "station",
                                                  "operator_name",
                                                  "tool_version",
                                                  "library_version",
                                                  "writer_path",
                                                  "writer_serial",
                                                  "part",
                                                  "operation",
                                                  "image_name",
                                                  "image_sha256",
                                                  "image_checksum",
                                                  "serial_series",
                                                  "serial_number",
                                                  "serial_text",
                                                  "serial_outcome",
                                                  "release_name",
                                                  "result_code",
                                                  "result_text",
                                                  "milliseconds",
                                                  "pending"};

}  // namespace

std::span<const std::string_view> RowFieldNames() { return kNames; }

std::vector<RowField> RowFields(const RecordRow& row, std::string_view resultText) {
  // An unset checksum stays std::monostate, which the CSV writer renders as an empty cell.
  FieldValue checksum;
  if (row.imageChecksum) {
    // Eight bytes hold "0x", four hex digits and the terminator; for example 6699 gives "0x1A2B".
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", *row.imageChecksum);
    checksum = std::string(text);
  }
  FieldValue serialNumber;
  // The serial number is widened to int64_t, the integer type the field value holds.
  if (row.serialNumber) serialNumber = static_cast<int64_t>(*row.serialNumber);
  // The row's own result text wins; only when it is empty is the caller's resultText used in its
  // place.
  const FieldValue values[] = {row.id,
                               row.rowUid,
                               row.time,
                               row.station,
                               row.operatorName,
                               row.toolVersion,
                               row.libraryVersion,
                               row.writerPath,
                               row.writerSerial,
                               row.part,
                               row.operation,
                               row.imageName,
                               row.imageSha256,
                               checksum,
                               row.serialSeries,
                               serialNumber,
                               row.serialText,
                               row.serialOutcome,
                               row.releaseName,
                               static_cast<int64_t>(row.resultCode),
                               row.resultText.empty() ? std::string(resultText) : row.resultText,
                               row.milliseconds,
                               row.pending};
  // A name or value added to one list alone fails the build here instead of shifting every later
  // column.
  static_assert(sizeof values / sizeof values[0] == kNames.size());
  std::vector<RowField> fields;
  fields.reserve(kNames.size());
  for (size_t i = 0; i < kNames.size(); ++i) fields.push_back({kNames[i], values[i]});
  return fields;
}

}  // namespace tolvarex::record
