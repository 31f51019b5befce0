#pragma once
// SHA-256 as the line names contents: released projects and the images that went onto chips.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tolvarex::line {

// 64 lower-case hex digits; "" only when libcrypto cannot compute a digest at all (a broken
// installation), which callers treat as an error rather than as a hash.
[[nodiscard]] std::string Sha256Hex(std::span<const uint8_t> bytes);

// Whether text has the form Sha256Hex gives: 64 lower-case hex digits.
[[nodiscard]] bool IsSha256Hex(std::string_view text);

}  // namespace tolvarex::line
