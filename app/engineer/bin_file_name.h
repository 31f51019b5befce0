#pragma once
// The file a page's Read writes: its "Name" followed by ".bin", in the working directory.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvarex::app {

// name + ".bin" when name is a plain file name: no '/', '\\' or ':', no "..", no control
// character, not a name Windows keeps for a device (CON, PRN, AUX, NUL, COM0-9, LPT0-9).
// Empty gives ".bin". Anything else gives nothing, and no file is written.
[[nodiscard]] std::optional<std::string> BinFileName(std::string_view name);

// Replaces the file name (in the working directory) with bytes, whole or not at all. A name
// that is already a symbolic link or anything but a regular file is refused and left as it is:
// the link would carry the write to wherever it points. nullopt when written, else the reason.
[[nodiscard]] std::optional<std::string> WriteBinFile(const std::string& name,
                                                      std::span<const uint8_t> bytes);

}  // namespace tolvarex::app
