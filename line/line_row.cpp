/*
 * Decides whether a LineRow may be uploaded and whether it passed. CheckLineRow runs its checks in
 * a fixed order and reports only the first that fails, prefixed with the row's id or "(no id)".
 * IsLineTime checks only the character shape of a time, so dates that do not exist are left to the
 * server.
 */
#include "line/line_row.h"

#include "line/row_uid.h"
#include "line/serial_series.h"
#include "line/sha256.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::line {

bool RowPassed(const LineRow& row) { return row.result_code == TVX_RESULT_SUCCESS; }

bool IsLineTime(std::string_view text) {
  // 'd' stands for any digit and every other character must match as is. E.g.
  // "2026-12-16T14:03:07.250Z" passes, and so does "2026-13-45T99:99:99.999Z".
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != kShape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != kShape[i]) return false;
  }
  return true;
}

bool CheckLineRow(const LineRow& row, std::string* error) {
  auto fail = [&](std::string text) {
    *error = "record row " + (row.row_uid.empty() ? std::string("(no id)") : row.row_uid) + ": " +
             std::move(text);
    return false;
  };
  // The prefix shows row_uid even when it fails this check.
  if (!IsRowUid(row.row_uid)) return fail("its id is not a lower-case UUID");
  // The server's text holds no NUL byte, and libpq would cut the value there without a word.
  const std::optional<std::string>* optionals[] = {&row.operator_name, &row.serial_series,
                                                   &row.serial_text, &row.release_name};
  const std::string* texts[] = {&row.station,     &row.tool_version,  &row.library_version,
                                &row.writer_path, &row.writer_serial, &row.part,
                                &row.operation,   &row.image_name,    &row.result_text};
  // Every text a row always carries is searched for a NUL byte, and each optional text only when
  // it is set.
  bool nul = false;
  for (const std::string* text : texts) nul = nul || text->find('\0') != std::string::npos;
  for (const auto* text : optionals) {
    nul = nul || (*text && (*text)->find('\0') != std::string::npos);
  }
  if (nul) return fail("one of its texts holds a NUL byte");
  if (!IsLineTime(row.time)) return fail("its time is not like 2026-12-16T14:03:07.250Z");
  if (row.station.empty()) return fail("it names no station");
  if (!row.image_sha256.empty() && !IsSha256Hex(row.image_sha256)) {
    return fail("its image SHA-256 is not 64 lower-case hex digits");
  }
  if (row.milliseconds < 0) return fail("its duration is negative");
  // A serial series and a serial outcome come together or not at all.
  if (row.serial_series.has_value() != row.serial_outcome.has_value()) {
    return fail(row.serial_series ? "it has a serial series but no serial outcome"
                                  : "it has a serial outcome but no serial series");
  }
  if (row.serial_series) {
    if (!IsSeriesName(*row.serial_series)) return fail("its serial series name is not valid");
    if (!row.serial_number) return fail("it has a serial series but no serial number");
    const bool written = *row.serial_outcome == SerialOutcome::kWritten;
    // A passed row must say kWritten, and a failed one must say kReturned or kSpent.
    if (RowPassed(row) != written) {
      return fail(RowPassed(row) ? "a passed chip's serial number must be written"
                                 : "a failed chip's serial number is returned or spent, not "
                                   "written");
    }
  }
  return true;
}

}  // namespace tolvarex::line
