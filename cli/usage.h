#pragma once
// A problem with what the caller asked for, found before any writer traffic (exit status 2), and
// the numbers of the options: the whole text or nothing, so "12x" is an error and not 12.
#include <cstdint>
#include <string>

namespace tolvarex::cli {

struct UsageError {
  std::string text;
};

[[noreturn]] void Usage(std::string text);

// A run stopped before any writer traffic for a reason with an exit status of its own (the
// line server not named, away, or refusing): shown as an error, with the summary.
struct StopError {
  int exitStatus = 0;
  std::string text;
};
[[noreturn]] void Stop(int exitStatus, std::string text);

// base 10 or 16 (an optional "0x" in front); above max is an error as well.
[[nodiscard]] uint64_t ParseNumber(const std::string& text, int base, const char* option,
                                   uint64_t max);
[[nodiscard]] uint32_t ParseHex32(const std::string& text, const char* option);

// Upper-case hexadecimal, zero-padded to digits.
[[nodiscard]] std::string Hex(uint32_t value, int digits = 8);
// The same after "0x": how the output shows addresses, sums and option words, at their width,
// so that no reader takes them for amounts.
[[nodiscard]] std::string HexValue(uint32_t value, int digits);

}  // namespace tolvarex::cli
