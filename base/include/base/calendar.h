#pragma once
// Calendar fields of a time, from the thread-safe forms of localtime and gmtime.
#include <ctime>

namespace tolvarex::base {

// In the local time zone.
[[nodiscard]] std::tm LocalCalendar(std::time_t when);
// In UTC.
[[nodiscard]] std::tm UtcCalendar(std::time_t when);

}  // namespace tolvarex::base
