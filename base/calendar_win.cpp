/*
 * Performs the same two conversions through the Windows runtime's _s calls, which take the output
 * struct first.
 */
#include "base/calendar.h"

namespace tolvarex::base {

std::tm LocalCalendar(std::time_t when) {
  std::tm fields{};
  localtime_s(&fields, &when);
  return fields;
}

std::tm UtcCalendar(std::time_t when) {
  std::tm fields{};
  gmtime_s(&fields, &when);
  return fields;
}

}  // namespace tolvarex::base
