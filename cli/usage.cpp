/*
 * Turns bad command-line input into thrown UsageError or StopError values for the caller to catch,
 * parses option numbers only when the whole text is a number, and formats values as upper-case
 * hexadecimal.
 */
#include "usage.h"

#include <charconv>
#include <cstdio>
#include <string_view>

namespace tolvarex::cli {

void Usage(std::string text) { throw UsageError{std::move(text)}; }

void Stop(int exitStatus, std::string text) { throw StopError{exitStatus, std::move(text)}; }

uint64_t ParseNumber(const std::string& text, int base, const char* option, uint64_t max) {
  std::string_view digits = text;
  if (base == 16 && digits.size() > 2 && digits[0] == '0' &&
      (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // "12x" fails because parsing stops before the end, and "0x" alone keeps its prefix (its size is
  // not above 2) and fails the same way. A value above max fails, and so does one too large for 64
  // bits, which from_chars reports as out of range.
  if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || value > max) {
    Usage(std::string("bad number for ") + option + ": '" + text + "' (" +
          (base == 16 ? "hexadecimal" : "decimal") + ", at most " +
          (base == 16 ? "0x" +
                            [&] {
                              char b[24];
                              std::snprintf(b, sizeof b, "%llX",
                                            static_cast<unsigned long long>(max));
                              return std::string(b);
                            }()
                      : std::to_string(max)) +
          ")");
  }
  return value;
}

uint32_t ParseHex32(const std::string& text, const char* option) {
  // The limit of 0xFFFFFFFF keeps the narrowing cast lossless.
  return static_cast<uint32_t>(ParseNumber(text, 16, option, 0xFFFFFFFFu));
}

std::string Hex(uint32_t value, int digits) {
  char text[16];
  // The width comes from digits: Hex(0xAB, 4) gives "00AB", and a value wider than digits is
  // printed whole.
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string HexValue(uint32_t value, int digits) { return "0x" + Hex(value, digits); }

}  // namespace tolvarex::cli
