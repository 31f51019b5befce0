/*
 * Copies a local record row field by field into the server's row, turning empty optional texts
 * into absent values and the serial outcome word into its enum, then lets CheckLineRow judge the
 * whole row before it is returned.
 */
#include "line/record_row_upload.h"

namespace tolvarex::line {
namespace {

// An empty local text stands for no value, so it reaches the server as absent rather than as "".
std::optional<std::string> Optional(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

}  // namespace

std::optional<LineRow> LineRowFromRecord(const record::RecordRow& row, std::string* error) {
  LineRow up;
  up.row_uid = row.rowUid;
  up.time = row.time;
  up.station = row.station;
  up.operator_name = Optional(row.operatorName);
  up.tool_version = row.toolVersion;
  up.library_version = row.libraryVersion;
  up.writer_path = row.writerPath;
  up.writer_serial = row.writerSerial;
  up.part = row.part;
  up.operation = row.operation;
  up.image_name = row.imageName;
  up.image_sha256 = row.imageSha256;
  up.image_checksum = row.imageChecksum;
  up.serial_series = Optional(row.serialSeries);
  up.serial_number = row.serialNumber;
  up.serial_text = Optional(row.serialText);
  // An empty outcome leaves serial_outcome absent; a word ParseSerialOutcome does not match
  // exactly, such as "Spent", stops the row with error set.
  if (!row.serialOutcome.empty()) {
    up.serial_outcome = ParseSerialOutcome(row.serialOutcome);
    if (!up.serial_outcome) {
      *error = "record row " + row.rowUid + ": its serial outcome \"" + row.serialOutcome +
               "\" is none the line server knows";
      return std::nullopt;
    }
  }
  up.release_name = Optional(row.releaseName);
  up.result_code = row.resultCode;
  up.result_text = row.resultText;
  up.milliseconds = row.milliseconds;
  if (!CheckLineRow(up, error)) return std::nullopt;
  return up;
}

}  // namespace tolvarex::line
