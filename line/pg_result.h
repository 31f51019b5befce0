#pragma once
// A libpq result owned by one object, so no path through the line's code forgets PQclear.
#include <libpq-fe.h>

#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tolvarex::line {

class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(PGresult* result) : result_(result) {}

  [[nodiscard]] PGresult* get() const { return result_.get(); }
  [[nodiscard]] ExecStatusType Status() const {
    return result_ ? PQresultStatus(result_.get()) : PGRES_FATAL_ERROR;
  }
  [[nodiscard]] bool Ok() const {
    const ExecStatusType status = Status();
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE;
  }
  [[nodiscard]] int Rows() const { return result_ ? PQntuples(result_.get()) : 0; }
  [[nodiscard]] bool IsNull(int row, int column) const {
    return PQgetisnull(result_.get(), row, column) != 0;
  }
  [[nodiscard]] std::string Text(int row, int column) const {
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<size_t>(PQgetlength(result_.get(), row, column)));
  }
  [[nodiscard]] std::optional<std::string> OptionalText(int row, int column) const {
    if (IsNull(row, column)) return std::nullopt;
    return Text(row, column);
  }
  // An integer column in text form; the server's types guarantee the digits, so a value that
  // does not parse (never seen) reads as 0 rather than throwing.
  [[nodiscard]] int64_t Int(int row, int column) const {
    const char* text = PQgetvalue(result_.get(), row, column);
    int64_t value = 0;
    std::from_chars(text, text + PQgetlength(result_.get(), row, column), value);
    return value;
  }
  [[nodiscard]] std::optional<int64_t> OptionalInt(int row, int column) const {
    if (IsNull(row, column)) return std::nullopt;
    return Int(row, column);
  }
  // A column of a result asked for in binary form.
  [[nodiscard]] std::span<const uint8_t> Bytes(int row, int column) const {
    return {reinterpret_cast<const uint8_t*>(PQgetvalue(result_.get(), row, column)),
            static_cast<size_t>(PQgetlength(result_.get(), row, column))};
  }

 private:
  struct Clear {
    void operator()(PGresult* result) const { PQclear(result); }
  };
  std::unique_ptr<PGresult, Clear> result_;
};

}  // namespace tolvarex::line
