#pragma once
// The operator's texts of result codes and of "Pass", as English / Simplified-Chinese pairs.
// Plain data, so a front end without Qt logs what the window logs.
#include <cstdint>
#include <string>

namespace tolvarex::front {

// Text of a final result code in the language (0 English, anything else Simplified Chinese).
// 101 is "Pass"; every code without an entry of its own, 102 included, is "Fail".
[[nodiscard]] const char* ResultText(int32_t code, int32_t language = 0);

// A production record row of a chip whose operation never gave a result because the process
// running it ended (a gang writer that crashed or was killed): the code carries that process's
// exit status, 128 + the signal's number when a signal ended it. Outside the library's codes.
inline constexpr int32_t kCrashedCodeBase = 1000;
[[nodiscard]] constexpr int32_t CrashedCode(int exitStatus) {
  return kCrashedCodeBase + (exitStatus & 0xFF);
}

// The text a production record row shows for its code: "crashed (exit status N)" for a
// crashed code, else ResultText.
[[nodiscard]] std::string RowResultText(int32_t code);

}  // namespace tolvarex::front
