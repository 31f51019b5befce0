#pragma once
// One row of the production record as the line server keeps it: what one chip operation did,
// where, when, with which image and which serial number. The fields are the record's
// vocabulary (its schema version 2); the server's columns have the same names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "line/serial_outcome.h"

namespace tolvarex::line {

struct LineRow {
  int64_t id = 0;       // the server's, in the order rows were stored; read back only, never sent
  std::string row_uid;  // chosen by the station (NewRowUid), unique on the server
  // When the chip was done, UTC with milliseconds: "2026-12-16T14:03:07.250Z". The station sets
  // it, since a row may reach the server long after the chip (a later sync).
  std::string time;
  std::string station;                       // the PC, never empty
  std::optional<std::string> operator_name;  // when one is set
  std::string tool_version;
  std::string library_version;
  std::string writer_path;    // "" when no writer was found
  std::string writer_serial;  // the writer's USB serial number, "" when it reports none
  std::string part;
  std::string operation;   // "Program", "Verify", ...
  std::string image_name;  // "" without an image
  // Of the image as loaded, before any serial bytes: 64 lower-case hex digits, "" without an
  // image. Unlike the byte sum it is the same for every chip of a release.
  std::string image_sha256;
  std::optional<uint16_t> image_checksum;    // 16-bit byte sum of the image the chip got
  std::optional<std::string> serial_series;  // the series the number was drawn from
  std::optional<uint32_t> serial_number;
  std::optional<std::string> serial_text;
  // What becomes of the serial: set exactly when serial_series is. A passed row says kWritten;
  // a failed one says kReturned when no byte went out, else kSpent. Only the caller knows
  // whether bytes went out, and a guess either way is wrong: a wrongly returned number would
  // be written into a second chip, a wrongly spent one is only lost.
  std::optional<SerialOutcome> serial_outcome;
  std::optional<std::string> release_name;  // when the image came from a released project
  int32_t result_code = 0;                  // TVX_RESULT_SUCCESS (101) is a passed chip
  std::string result_text;
  int64_t milliseconds = 0;
};

// Whether the row passed: its result code is TVX_RESULT_SUCCESS.
[[nodiscard]] bool RowPassed(const LineRow& row);

// Whether the row may be uploaded; the first thing wrong with it otherwise. Checked before the
// server sees it, so a station learns at once what its own code got wrong.
bool CheckLineRow(const LineRow& row, std::string* error);

// Whether text is a time as the rows carry it: "YYYY-MM-DDTHH:MM:SS.mmmZ" (the calendar itself
// is the server's to check).
[[nodiscard]] bool IsLineTime(std::string_view text);

}  // namespace tolvarex::line
