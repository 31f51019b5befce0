#pragma once
// The values of one statement, handed to the server apart from its text: nothing a station,
// an operator or a file supplies is ever spliced into SQL.
#include <libpq-fe.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarex::line {

class PgParams {
 public:
  PgParams() = default;
  // The value pointers point into this object's own strings.
  PgParams(const PgParams&) = delete;
  PgParams& operator=(const PgParams&) = delete;

  PgParams& Text(std::string_view value) {
    owned_.emplace_back(value);
    return Add(owned_.back().c_str(), 0, 0, 0);
  }
  PgParams& Int(int64_t value) { return Text(std::to_string(value)); }
  PgParams& Null() { return Add(nullptr, 0, 0, 0); }
  PgParams& OptionalText(const std::optional<std::string>& value) {
    return value ? Text(*value) : Null();
  }
  PgParams& OptionalInt(std::optional<int64_t> value) { return value ? Int(*value) : Null(); }
  // bytea in binary form, so a project file is sent as it is, not escaped to twice its size.
  // The bytes stay the caller's and must outlive the statement.
  PgParams& Bytes(std::span<const uint8_t> bytes) {
    static constexpr Oid kByteaType = 17;  // fixed by PostgreSQL's catalog
    return Add(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 1,
               kByteaType);
  }

  [[nodiscard]] int Count() const { return static_cast<int>(values_.size()); }
  [[nodiscard]] const char* const* Values() const { return values_.data(); }
  [[nodiscard]] const int* Lengths() const { return lengths_.data(); }
  [[nodiscard]] const int* Formats() const { return formats_.data(); }
  [[nodiscard]] const Oid* Types() const { return types_.data(); }

 private:
  PgParams& Add(const char* value, int length, int format, Oid type) {
    values_.push_back(value);
    lengths_.push_back(length);
    formats_.push_back(format);
    types_.push_back(type);
    return *this;
  }

  std::deque<std::string> owned_;  // a deque keeps the earlier strings where they are
  std::vector<const char*> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
  std::vector<Oid> types_;
};

}  // namespace tolvarex::line
