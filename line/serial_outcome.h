#pragma once
// What became of a serial number a station drew.
#include <optional>
#include <string_view>

namespace tolvarex::line {

enum class SerialOutcome {
  kReturned,  // the chip failed before any byte went out: the next draw hands it out first
  kSpent,     // the chip failed after bytes went out: it may carry the number, never reused
  kWritten,   // the chip passed with this number
};

// "returned", "spent", "written": the words the server stores.
[[nodiscard]] std::string_view SerialOutcomeName(SerialOutcome outcome);
[[nodiscard]] std::optional<SerialOutcome> ParseSerialOutcome(std::string_view name);

}  // namespace tolvarex::line
