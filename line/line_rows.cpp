// The production record on the line server: rows stored once, serials finished with them,
// and the rows read back for the log.
#include "line/line_server.h"
#include "line/pg_session.h"
#include "line/row_uid.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::line {
namespace {

// DO NOTHING on a known id: a row is a fact and its first upload is the one that counts.
constexpr const char* kInsert =
    "INSERT INTO tolvarex.record_row (row_uid, time, station, operator_name, tool_version,"
    " library_version, writer_path, writer_serial, part, operation, image_name, image_sha256,"
    " image_checksum, serial_series, serial_number, serial_text, serial_outcome, release_name,"
    " result_code, result_text, milliseconds)"
    " VALUES ($1, $2::timestamptz, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15,"
    " $16, $17, $18, $19, $20, $21)"
    " ON CONFLICT (row_uid) DO NOTHING RETURNING id";

// finish_serial checks on the server that this station drew the number. It then moves the number
// from drawn or leased to the given outcome and records the row's id. Upload runs it in the same
// transaction as the insert.
constexpr const char* kFinish = "SELECT tolvarex.finish_serial($1, $2, $3, $4, $5)";

// Every condition is a parameter; NULL switches it off. Times go out in the rows' own form.
constexpr const char* kSelect =
    "SELECT row_uid, to_char(time AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'),"
    " station, operator_name, tool_version, library_version, writer_path, writer_serial, part,"
    " operation, image_name, image_sha256, image_checksum, serial_series, serial_number,"
    " serial_text, serial_outcome, release_name, result_code, result_text, milliseconds, id"
    " FROM tolvarex.record_row"
    " WHERE ($1::timestamptz IS NULL OR time >= $1::timestamptz)"
    " AND ($2::timestamptz IS NULL OR time < $2::timestamptz)"
    " AND ($3::text IS NULL OR station = $3::text)"
    " AND ($4::text IS NULL OR serial_series = $4::text)"
    " AND ($5::bigint IS NULL OR serial_number = $5::bigint)"
    " AND ($6::integer = 0 OR ($6::integer = 1 AND result_code = $7::integer)"
    "      OR ($6::integer = 2 AND result_code <> $7::integer))"
    " ORDER BY time, id";

// Maps "" to NULL. In kSelect a NULL parameter switches its condition off. For image_sha256, an
// empty hash is stored as NULL because the column's CHECK accepts only 64 hex digits, and RowOf
// turns that NULL back into "".
std::optional<std::string> NonEmpty(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text;
}

// Builds a LineRow from row 0 of the result it is given, with columns in kSelect's order and id
// last at index 21. Nullable columns are read with the Optional readers, the others with Text and
// Int.
LineRow RowOf(const PgResult& result) {
  LineRow row;
  row.row_uid = result.Text(0, 0);
  row.time = result.Text(0, 1);
  row.station = result.Text(0, 2);
  row.operator_name = result.OptionalText(0, 3);
  row.tool_version = result.Text(0, 4);
  row.library_version = result.Text(0, 5);
  row.writer_path = result.Text(0, 6);
  row.writer_serial = result.Text(0, 7);
  row.part = result.Text(0, 8);
  row.operation = result.Text(0, 9);
  row.image_name = result.Text(0, 10);
  row.image_sha256 = result.OptionalText(0, 11).value_or("");
  // The column's CHECK keeps the value in 0..65535, so the cast to uint16_t loses nothing.
  if (auto sum = result.OptionalInt(0, 12)) row.image_checksum = static_cast<uint16_t>(*sum);
  row.serial_series = result.OptionalText(0, 13);
  // The column's CHECK holds the value between 0 and 4294967295, which is exactly uint32_t's
  // range.
  if (auto number = result.OptionalInt(0, 14)) row.serial_number = static_cast<uint32_t>(*number);
  row.serial_text = result.OptionalText(0, 15);
  // The column's CHECK allows only returned, spent or written here.
  if (auto outcome = result.OptionalText(0, 16)) row.serial_outcome = ParseSerialOutcome(*outcome);
  row.release_name = result.OptionalText(0, 17);
  row.result_code = static_cast<int32_t>(result.Int(0, 18));
  row.result_text = result.Text(0, 19);
  row.milliseconds = result.Int(0, 20);
  row.id = result.Int(0, 21);
  return row;
}

}  // namespace

LineServer::UploadResult LineServer::Upload(const LineRow& row, std::string* error) {
  session_->NewCall();
  // CheckLineRow runs first, so a malformed row is refused before SchemaReady might query the
  // server.
  if (!CheckLineRow(row, error) || !SchemaReady(error)) return UploadResult::kFailed;
  // Set inside the transaction body, and believed only when Transaction reports that the body
  // committed.
  UploadResult outcome = UploadResult::kFailed;
  const bool ok = session_->Transaction(
      [&](std::string* error) {
        PgParams params;
        params.Text(row.row_uid)
            .Text(row.time)
            .Text(row.station)
            .OptionalText(row.operator_name)
            .Text(row.tool_version)
            .Text(row.library_version)
            .Text(row.writer_path)
            .Text(row.writer_serial)
            .Text(row.part)
            .Text(row.operation)
            .Text(row.image_name)
            .OptionalText(NonEmpty(row.image_sha256))
            .OptionalInt(row.image_checksum)
            .OptionalText(row.serial_series)
            .OptionalInt(row.serial_number)
            .OptionalText(row.serial_text)
            .OptionalText(row.serial_outcome
                              ? std::optional<std::string>(SerialOutcomeName(*row.serial_outcome))
                              : std::nullopt)
            .OptionalText(row.release_name)
            .Int(row.result_code)
            .Text(row.result_text)
            .Int(row.milliseconds);
        // With ON CONFLICT DO NOTHING RETURNING id, a new row gives one result row and an id
        // already present gives none. A failing CHECK, such as a serial_series sent without
        // serial_outcome, fails the Exec and with it the transaction.
        PgResult inserted = session_->Exec(kInsert, params, error);
        if (!inserted.Ok()) return false;
        if (inserted.Rows() == 0) {
          // Stored by an earlier upload, which finished the serial along with it.
          outcome = UploadResult::kAlreadyStored;
          return true;
        }
        // Reaching this point means the insert passed the table's CHECKs, which require
        // serial_number and serial_outcome whenever serial_series is set. Both dereferences below
        // therefore have values. A row without a series finishes nothing.
        if (row.serial_series) {
          PgParams finish;
          finish.Text(*row.serial_series)
              .Int(*row.serial_number)
              .Text(SerialOutcomeName(*row.serial_outcome))
              .Text(row.station)
              .Text(row.row_uid);
          if (!session_->Exec(kFinish, finish, error).Ok()) return false;
        }
        outcome = UploadResult::kStored;
        return true;
      },
      error);
  // A body that set kStored still reports kFailed when the commit itself fails.
  return ok ? outcome : UploadResult::kFailed;
}

bool LineServer::Query(const LineFilter& filter, const std::function<void(const LineRow&)>& each,
                       std::string* error) {
  session_->NewCall();
  // Each bound is optional: empty means no limit. Anything else must be a line time, and it is
  // checked here before any query is sent.
  for (const std::string* bound : {&filter.since, &filter.until}) {
    if (!bound->empty() && !IsLineTime(*bound)) {
      *error = "a query's time bound is like 2026-12-16T14:03:07.250Z, not \"" + *bound + "\"";
      return false;
    }
  }
  if (!SchemaReady(error)) return false;
  // Example: kFail gives mode 2, which with $7 = TVX_RESULT_SUCCESS keeps only rows whose
  // result_code differs from it. Any other filter result gives mode 0, which keeps every row.
  const int result = filter.result == LineFilter::Result::kPass   ? 1
                     : filter.result == LineFilter::Result::kFail ? 2
                                                                  : 0;
  // Seven parameters in kSelect's order. Empty strings go through NonEmpty, so they are sent as
  // NULL and switch their condition off.
  PgParams params;
  params.OptionalText(NonEmpty(filter.since))
      .OptionalText(NonEmpty(filter.until))
      .OptionalText(NonEmpty(filter.station))
      .OptionalText(filter.serial_series)
      .OptionalInt(filter.serial_number)
      .Int(result)
      .Int(TVX_RESULT_SUCCESS);
  // Rows arrive ordered by time, then id, so rows sharing a timestamp come in id order. Each row's
  // time arrives already formatted by to_char in UTC with milliseconds.
  return session_->Stream(
      kSelect, params, [&](const PgResult& one) { each(RowOf(one)); }, error);
}

}  // namespace tolvarex::line
