/*
 * Writes and checks UTC timestamps in ISO 8601 form. UtcText prints a time point as
 * year-month-day, T, hours, minutes and seconds with three millisecond digits and a Z.
 * ParseTimeBound accepts a date alone or with time parts cut off at any boundary down to
 * milliseconds. It returns the text with 'T' as the separator and no trailing Z.
 */
#include "record/record_time.h"

#include <cstdio>
#include <ctime>

#include "base/calendar.h"

namespace tolvarex::record {
namespace {

// Reads exactly count decimal digits starting at at; it fails when the text is too short or any
// character is not a digit.
bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: a year divisible by 4 is leap unless it is divisible by 100 but not by 400, so
  // 2000 is leap and 1900 is not.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::string UtcText(std::chrono::system_clock::time_point when) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
  const std::time_t seconds = static_cast<std::time_t>(ms.count() / 1000);
  const std::tm utc = base::UtcCalendar(seconds);
  char text[96];  // room for any int the compiler can imagine in each field
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms.count() % 1000));
  return text;
}

std::string UtcNow() { return UtcText(std::chrono::system_clock::now()); }

std::optional<std::string> ParseTimeBound(std::string_view text) {
  // The Z is dropped before the copy is made, so the returned text never carries it.
  if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
  std::string out(text);
  int year = 0, month = 0, day = 0, value = 0;
  if (!Digits(text, 0, 4, year) || text.size() < 10 || text[4] != '-' ||
      !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day) || month < 1 ||
      month > 12 || day < 1 || day > DaysIn(year, month)) {
    return std::nullopt;
  }
  // A bare date is returned unchanged once its month and day are in range.
  if (text.size() == 10) return out;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
  // A space or lowercase t between date and time is rewritten as T.
  out[10] = 'T';
  // Each further part: its separator, two digits (three for milliseconds), its largest value.
  struct Part {
    char separator;
    size_t digits;
    int max;
  };
  static constexpr Part kParts[] = {{'T', 2, 23}, {':', 2, 59}, {':', 2, 59}, {'.', 3, 999}};
  size_t at = 10;
  for (const Part& part : kParts) {
    // Ending at any part boundary is accepted: with ten date characters plus T and two hour
    // digits, at reaches 13, equal to the size, and the text is returned.
    if (at == text.size()) return out;
    // The first part's separator is the one checked and normalized at index 10, so it is skipped
    // here.
    if (at != 10 && text[at] != part.separator) return std::nullopt;
    if (!Digits(text, at + 1, part.digits, value) || value > part.max) return std::nullopt;
    at += 1 + part.digits;
  }
  // Anything after the milliseconds is rejected.
  if (at != text.size()) return std::nullopt;
  return out;
}

}  // namespace tolvarex::record
