/*
 * Builds log text: a 32-bit millisecond tick, printf-style formatting into std::string, an
 * elapsed-time suffix, escaping of control characters in logged pieces, and the display form of
 * stored CRLF text.
 */
#include "log_format.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace tolvarex::app {

uint32_t TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Cutting the count to 32 bits makes the tick wrap every 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::string FormatTextV(const char* format, va_list args) {
  va_list sizing;
  // The sizing pass uses up its va_list, so it runs on a copy and leaves the original for the
  // second pass.
  va_copy(sizing, args);
  const int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  std::string text;
  // A negative length from an encoding error gives an empty string, as zero does.
  if (length > 0) {
    text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(length));
  }
  return text;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

std::string ElapsedText(uint32_t startTick) {
  // A start 1234 ms ago gives "   [1.234\"]" followed by CRLF.
  return FormatText("   [%.3f\"]\r\n", ElapsedSeconds(startTick, TickCount()));
}

std::string EscapeLogText(std::string_view piece) {
  // Only a final CRLF stays a real line end; every other CR or LF is escaped.
  const std::string_view lineEnd = piece.ends_with("\r\n") ? "\r\n" : "";
  piece.remove_suffix(lineEnd.size());
  std::string kept;
  kept.reserve(piece.size() + lineEnd.size());
  for (size_t i = 0; i < piece.size(); ++i) {
    const auto c = static_cast<unsigned char>(piece[i]);
    const auto next = [&](size_t k) {
      return i + k < piece.size() ? static_cast<unsigned char>(piece[i + k]) : 0;
    };
    if (c == '\n') {
      kept += "\\n";
    } else if (c == '\r') {
      kept += "\\r";
    } else if (c == '\t') {
      kept += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      kept += FormatText("\\x%02X", c);
    } else if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      kept += FormatText("\\u%04X", next(1));
      ++i;
    } else if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
      // E2 80 A8 and E2 80 A9 are U+2028 and U+2029: 0x2000 + (0xA8 - 0x80) = 0x2028.
      kept += FormatText("\\u%04X", 0x2000 + (next(2) - 0x80));
      i += 2;
    } else {
      kept.push_back(static_cast<char>(c));
    }
  }
  kept += lineEnd;
  return kept;
}

std::string VisibleLogText(std::string_view raw) {
  std::string shown;
  shown.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // CRLF becomes one \n and a lone CR or LF is dropped: "a\r\nb\rc" shows as "a\nbc".
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
      shown.push_back('\n');
      ++i;
    } else if (raw[i] != '\r' && raw[i] != '\n') {
      shown.push_back(raw[i]);
    }
  }
  return shown;
}

}  // namespace tolvarex::app
