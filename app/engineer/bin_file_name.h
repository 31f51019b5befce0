#pragma once
// The file a page's Read writes: its "Name" followed by ".bin", in the working directory.
#include <optional>
#include <string>
#include <string_view>

namespace tolvarex::app {

// name + ".bin" when name is a plain file name: no '/', '\\' or ':', no "..", no control
// character, not a name Windows keeps for a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9).
// Empty gives ".bin". Anything else gives nothing, and no file is written.
[[nodiscard]] std::optional<std::string> BinFileName(std::string_view name);

}  // namespace tolvarex::app
