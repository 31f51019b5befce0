/*
 * Maps each serial outcome to the word the server stores and back; parsing tries every outcome's
 * name, so both directions share one list of words.
 */
#include "line/serial_outcome.h"

namespace tolvarex::line {

std::string_view SerialOutcomeName(SerialOutcome outcome) {
  switch (outcome) {
    case SerialOutcome::kReturned:
      return "returned";
    case SerialOutcome::kSpent:
      return "spent";
    case SerialOutcome::kWritten:
      return "written";
  }
  // Reached only by a value outside the three enumerators.
  return "spent";
}

std::optional<SerialOutcome> ParseSerialOutcome(std::string_view name) {
  for (auto outcome : {SerialOutcome::kReturned, SerialOutcome::kSpent, SerialOutcome::kWritten}) {
    if (SerialOutcomeName(outcome) == name) return outcome;
  }
  return std::nullopt;
}

}  // namespace tolvarex::line
