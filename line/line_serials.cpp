// Serial numbers: series, draws, finishes and returned leases. The rules themselves are the
// server's functions (see line_schema.cpp); this side checks what it can before asking.
#include <algorithm>

#include "line/line_server.h"
#include "line/pg_session.h"

namespace tolvarex::line {
namespace {

// PostgreSQL's SQLSTATE for a unique violation. create_series raises it when the name, which is
// serial_series' primary key, is already taken.
constexpr const char* kUniqueViolation = "23505";

bool CheckStation(const std::string& station, std::string* error) {
  if (!station.empty()) return true;
  *error = "a serial number call needs the station's name";
  return false;
}

bool CheckSeriesName(const std::string& series, std::string* error) {
  if (IsSeriesName(series)) return true;
  *error = "\"" + series + "\" is not a serial series name";
  return false;
}

}  // namespace

bool LineServer::CreateSeries(const SerialSeries& series, std::string* error) {
  session_->NewCall();
  if (!CheckSeries(series, error) || !SchemaReady(error)) return false;
  // The server's create_series starts next_number at first, so a new series hands out its first
  // number on its first fresh draw.
  return session_->Transaction(
      [&](std::string* error) {
        PgParams params;
        params.Text(series.name)
            .Int(series.first)
            .Int(series.last)
            .Int(series.step)
            .Text(series.text);
        if (session_->Exec("SELECT tolvarex.create_series($1, $2, $3, $4, $5)", params, error)
                .Ok()) {
          return true;
        }
        // Only a duplicate name gets this wording; any other refusal keeps the message Exec
        // already wrote.
        if (session_->SqlState() == kUniqueViolation) {
          *error = "a serial series named \"" + series.name + "\" exists already";
        }
        return false;
      },
      error);
}

std::optional<SerialSeries> LineServer::FindSeries(const std::string& name, std::string* error) {
  session_->NewCall();
  if (!CheckSeriesName(name, error) || !SchemaReady(error)) return std::nullopt;
  PgParams params;
  params.Text(name);
  PgResult result = session_->Read(
      "SELECT name, first_number, last_number, step, text_format, next_number"
      " FROM tolvarex.serial_series WHERE name = $1",
      params, error);
  if (!result.Ok()) return std::nullopt;
  if (result.Rows() == 0) {
    *error = "no serial series named \"" + name + "\"";
    return std::nullopt;
  }
  SerialSeries series;
  series.name = result.Text(0, 0);
  // The casts keep their values: the CHECKs bound first and step to 0..4294967295, and last is at
  // most 4294967295 and at least first.
  series.first = static_cast<uint32_t>(result.Int(0, 1));
  series.last = static_cast<uint32_t>(result.Int(0, 2));
  series.step = static_cast<uint32_t>(result.Int(0, 3));
  series.text = result.Text(0, 4);
  // next is the first number never handed out, and it exceeds last once the series is exhausted.
  // Example: first 100, last 109, step 5 leaves next at 110 after 100 and 105 are drawn.
  series.next = static_cast<uint64_t>(result.Int(0, 5));
  return series;
}

std::optional<std::vector<uint32_t>> LineServer::Draw(const std::string& series,
                                                      const std::string& station, int count,
                                                      std::string* error) {
  session_->NewCall();
  if (!CheckSeriesName(series, error) || !CheckStation(station, error)) return std::nullopt;
  // The same range draw_serials enforces, checked here so a bad count never reaches the server.
  if (count < 1 || count > 10000) {
    *error = "a draw takes 1 to 10000 serial numbers, not " + std::to_string(count);
    return std::nullopt;
  }
  if (!SchemaReady(error)) return std::nullopt;
  std::vector<uint32_t> numbers;
  const bool ok = session_->Transaction(
      [&](std::string* error) {
        // Starts every run of the body from empty, so only the numbers of the run Transaction
        // finally reports are kept.
        numbers.clear();
        PgParams params;
        params.Text(series).Text(station).Int(count);
        // draw_serials yields the reused returned numbers first and then the fresh ones, one
        // number per result row.
        PgResult result = session_->Exec("SELECT tolvarex.draw_serials($1, $2, $3)", params, error);
        if (!result.Ok()) return false;
        for (int row = 0; row < result.Rows(); ++row) {
          numbers.push_back(static_cast<uint32_t>(result.Int(row, 0)));
        }
        return true;
      },
      error);
  if (!ok) return std::nullopt;
  // Returned numbers all lie below the counter, so ascending order is "returned first".
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

bool LineServer::Finish(const std::string& series, uint32_t number, SerialOutcome outcome,
                        const std::string& station, const std::string& rowUid, std::string* error) {
  session_->NewCall();
  if (!CheckSeriesName(series, error) || !CheckStation(station, error) || !SchemaReady(error)) {
    return false;
  }
  return session_->Transaction(
      [&](std::string* error) {
        PgParams params;
        // An empty rowUid is stored as NULL by finish_serial's NULLIF. An identical repeat then
        // matches the stored state and row, and succeeds without changing anything.
        params.Text(series).Int(number).Text(SerialOutcomeName(outcome)).Text(station).Text(rowUid);
        return session_->Exec("SELECT tolvarex.finish_serial($1, $2, $3, $4, $5)", params, error)
            .Ok();
      },
      error);
}

bool LineServer::ReturnLease(const std::string& series, const std::string& station,
                             std::span<const uint32_t> numbers, std::string* error) {
  session_->NewCall();
  if (!CheckSeriesName(series, error) || !CheckStation(station, error)) return false;
  // Nothing to give back succeeds at once, without checking the schema or calling the server.
  if (numbers.empty()) return true;
  if (!SchemaReady(error)) return false;
  // An array travels as one parameter in PostgreSQL's array text form.
  std::string array = "{";
  // Example: the numbers 7, 12, 7 become "{7,12,7}". return_lease loops over DISTINCT values in
  // ascending order, so 7 is returned and counted once.
  for (uint32_t number : numbers) {
    if (array.size() > 1) array.push_back(',');
    array += std::to_string(number);
  }
  array.push_back('}');
  return session_->Transaction(
      [&](std::string* error) {
        PgParams params;
        params.Text(series).Text(station).Text(array);
        // Every number goes in one call inside one transaction, so a single number that is not
        // this station's lease refuses the whole list.
        return session_->Exec("SELECT tolvarex.return_lease($1, $2, $3::bigint[])", params, error)
            .Ok();
      },
      error);
}

}  // namespace tolvarex::line
