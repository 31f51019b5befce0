#pragma once
// Exit status of the tolvarex process: one number per family of result codes, so a script can
// branch on the kind of failure without knowing every code.
#include <cstdint>
#include <string>

namespace tolvarex::cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitChipFailed = 1;    // 102, 121 and any code without a family
inline constexpr int kExitUsage = 2;         // options, part, numbers, input files
inline constexpr int kExitWriterLink = 3;    // 103, 104, 105, 108, 112, a 102 of the link
inline constexpr int kExitFirmware = 4;      // 106, 107, 124
inline constexpr int kExitTarget = 5;        // 109, 110, 111, 120, 123
inline constexpr int kExitProjectFile = 6;   // 113 .. 119, and an output file not written
inline constexpr int kExitOffLineEmpty = 7;  // 122
// Every operation passed, but a row of the production record could not be written: the chips
// are good, their trace is missing.
inline constexpr int kExitRecordLost = 8;
// The line commands: the next step differs for each, so a script tells them apart. No line
// server named, or the string naming it cannot be used (a password in it, not parsable):
// fix --line or TOLVAREX_LINE.
inline constexpr int kExitLineNotNamed = 9;
// No server answered, or the connection was lost during the call: try again later.
inline constexpr int kExitLineUnreachable = 10;
// The server refused the login or the request (role, a name released already, no schema):
// its administrator, or another name.
inline constexpr int kExitLineRefused = 11;
// A run with serial numbers from the line server could not draw one (the server did not answer,
// refused, or the series is used up): stopped before the writer was used.
inline constexpr int kExitNoSerial = 12;

[[nodiscard]] int ExitStatusFor(int32_t resultCode);

// The table as --help and the man page show it.
[[nodiscard]] std::string ExitStatusTable();

}  // namespace tolvarex::cli
