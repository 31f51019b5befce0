#pragma once
// Which rows of the line's record a query returns; every condition given must hold.
#include <cstdint>
#include <optional>
#include <string>

namespace tolvarex::line {

struct LineFilter {
  enum class Result { kAny, kPass, kFail };
  // Times as the rows carry them ("2026-12-16T14:03:07.250Z"): rows at or after since and
  // before until. "" leaves that end open.
  std::string since;
  std::string until;
  std::string station;                       // "" for every station
  std::optional<std::string> serial_series;  // with serial_number: that series' number only
  std::optional<uint32_t> serial_number;
  Result result = Result::kAny;  // pass: TVX_RESULT_SUCCESS; fail: any other code
};

}  // namespace tolvarex::line
