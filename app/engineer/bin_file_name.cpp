#include "bin_file_name.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "base/file_replace.h"

namespace tolvarex::app {
namespace {

// Names Windows keeps for devices whatever the extension: "COM1.bin" still opens the port.
bool IsDeviceName(std::string_view name) {
  std::string upper(name.substr(0, name.find('.')));
  while (!upper.empty() && upper.back() == ' ') upper.pop_back();
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static constexpr std::array<std::string_view, 4> kPlain{"CON", "PRN", "AUX", "NUL"};
  if (std::find(kPlain.begin(), kPlain.end(), upper) != kPlain.end()) return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '0' && upper[3] <= '9';
}

}  // namespace

std::optional<std::string> BinFileName(std::string_view name) {
  // ':' names a drive or an alternate data stream on Windows: neither is the working folder.
  const bool unsafe = std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F;
  });
  if (unsafe || name.find("..") != std::string_view::npos || IsDeviceName(name)) {
    return std::nullopt;
  }
  return std::string(name) + ".bin";
}

std::optional<std::string> WriteBinFile(const std::string& name, std::span<const uint8_t> bytes) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(name, error);
  if (std::filesystem::is_symlink(status)) return name + " is a symbolic link; not written";
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return name + " is not a regular file; not written";
  }
  // The new file is renamed over the name, which replaces a link that appears meanwhile rather
  // than writing through it.
  if (!base::ReplaceFileContents(name, bytes, nullptr, &error)) {
    return name + ": " + error.message() + "; not written";
  }
  return std::nullopt;
}

}  // namespace tolvarex::app
