#pragma once
// A named series of serial numbers kept on the line server, and the text a station writes
// beside each number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarex::line {

struct SerialSeries {
  std::string name;  // 1..64 of A-Z a-z 0-9 _ . - , starting with a letter or digit
  uint32_t first = 0;
  uint32_t last = 0;  // the highest number the series may hand out, >= first
  uint32_t step = 1;  // >= 1; the series holds first, first + step, ... up to last
  // The serial text's format, expanded by SerialText: "" is the plain decimal number.
  std::string text;
  // Read back from the server: the first number never handed out, above last once the series
  // is exhausted (so it needs more than 32 bits). Creating a series ignores it.
  uint64_t next = 0;
};

// Whether name is a series name as described above: names appear in file names and command
// lines, so they keep to characters that need no quoting anywhere.
[[nodiscard]] bool IsSeriesName(std::string_view name);

// Whether the series may be created: its name, its range and step and its text format.
bool CheckSeries(const SerialSeries& series, std::string* error);

// The serial text format: plain text with placeholders for the number, never passed to printf,
// so a format from the server cannot read or write memory it should not.
//   {n}       the number in decimal           {n:8}  or {n:08}   zero-padded to 8 digits
//   {n:X}     in upper-case hex                {n:08X}            zero-padded to 8 hex digits
//   {n:x}     in lower-case hex                {n:4x}             zero-padded to 4 hex digits
//   {{ }}     a literal brace
// A width is 1..32. Any other brace makes the format malformed.
bool CheckSerialFormat(std::string_view format, std::string* error);

// The series' text for number, e.g. "SN-{n:08X}" and 0x1A2B gives "SN-00001A2B"; an empty format
// gives the decimal number. nullopt when the format is malformed (CheckSerialFormat says why).
[[nodiscard]] std::optional<std::string> SerialText(const SerialSeries& series, uint32_t number);

}  // namespace tolvarex::line
