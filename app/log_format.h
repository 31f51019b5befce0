#pragma once
// Tick counting and the message pane's line rules.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvarex::app {

// Milliseconds of a steady clock cut to 32 bits; only differences carry meaning.
[[nodiscard]] uint32_t TickCount();

// Seconds between two tick counts; the unsigned difference stays true across a wrap.
[[nodiscard]] inline double ElapsedSeconds(uint32_t start, uint32_t now) {
  return static_cast<uint32_t>(now - start) / 1000.0;
}

// The elapsed-time line that ends an operation's log line, from startTick to now.
[[nodiscard]] std::string ElapsedText(uint32_t startTick);

// printf into a string; the arguments are checked against the format at compile time.
[[nodiscard]] std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[nodiscard]] std::string FormatTextV(const char* format, va_list args)
    __attribute__((format(printf, 1, 0)));

// One piece of log text as the log keeps it: a "\r\n" that ends the piece stays the line end
// it is; every other control character (C0, DEL, C1, U+2028, U+2029) is written out as
// \n, \r, \t, \xNN or \uNNNN, so that a file name or a reason cannot start a line of its own.
[[nodiscard]] std::string EscapeLogText(std::string_view piece);

// What the pane shows for raw log text: only "\r\n" breaks a line ("\n" in the result);
// a lone "\n" or "\r" shows as nothing, so a line ending in "\n" alone runs on.
[[nodiscard]] std::string VisibleLogText(std::string_view raw);

}  // namespace tolvarex::app
