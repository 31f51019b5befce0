/*
 * Splits a time_t into local or UTC calendar fields using the reentrant calls, each filling its
 * own struct.
 */
#include "base/calendar.h"

namespace tolvarex::base {

std::tm LocalCalendar(std::time_t when) {
  std::tm fields{};
  localtime_r(&when, &fields);
  return fields;
}

std::tm UtcCalendar(std::time_t when) {
  std::tm fields{};
  gmtime_r(&when, &fields);
  return fields;
}

}  // namespace tolvarex::base
