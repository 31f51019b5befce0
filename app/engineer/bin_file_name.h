#pragma once
// The file a page's Read writes: its "Name" followed by ".bin", in the working directory.
#include <optional>
#include <string>
#include <string_view>

namespace tolvarex::app {

// name + ".bin" when name is a plain file name: no '/' or '\\', no "..", no control
// character. Empty gives ".bin". Anything else gives nothing, and no file is written.
[[nodiscard]] std::optional<std::string> BinFileName(std::string_view name);

}  // namespace tolvarex::app
