#pragma once
// Texts between UTF-8 and a Windows ANSI code page (project files hold CP936 by default), with
// Windows' own rules for what cannot be converted, on every platform.
#include <string>
#include <string_view>

namespace tolvarex::base {

// Characters the code page cannot hold become one '?' each; invalid UTF-8 becomes one '?' a
// byte, the valid start of a character cut short one '?' in all. CP936 keeps Windows'
// private-use codes. An unknown code page keeps ASCII and turns every other character into '?'.
[[nodiscard]] std::string Utf8ToAnsi(std::string_view utf8, const std::string& codePage);
// Byte sequences invalid in the code page become '?'.
[[nodiscard]] std::string AnsiToUtf8(std::string_view ansi, const std::string& codePage);

}  // namespace tolvarex::base
