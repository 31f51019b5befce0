#pragma once
// The operator's texts of result codes and of "Pass", as English / Simplified-Chinese pairs.
// Plain data, so a front end without Qt logs what the window logs.
#include <cstdint>

namespace tolvarex::front {

// Text of a final result code in the language (0 English, anything else Simplified Chinese).
// 101 is "Pass"; every code without an entry of its own, 102 included, is "Fail".
[[nodiscard]] const char* ResultText(int32_t code, int32_t language = 0);

}  // namespace tolvarex::front
