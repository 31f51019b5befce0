#pragma once
// Texts in project files are stored in the ANSI code page the host names (CP936 by default);
// the record holds them as UTF-8.
#include <string>
#include <string_view>

namespace tolvarex {

// Characters the code page cannot hold become one '?' each; invalid UTF-8 becomes one '?' a
// byte, the valid start of a character cut short one '?' in all. CP936 keeps Windows'
// private-use codes. An unknown code page keeps ASCII and turns every other character into '?'.
[[nodiscard]] std::string Utf8ToAnsi(std::string_view utf8, const std::string& codePage);
// Byte sequences invalid in the code page become '?'.
[[nodiscard]] std::string AnsiToUtf8(std::string_view ansi, const std::string& codePage);

// The same with the host's code page.
[[nodiscard]] std::string Utf8ToAnsi(std::string_view utf8);
[[nodiscard]] std::string AnsiToUtf8(std::string_view ansi);

}  // namespace tolvarex
