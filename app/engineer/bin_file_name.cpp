#include "bin_file_name.h"

#include <algorithm>

namespace tolvarex::app {

std::optional<std::string> BinFileName(std::string_view name) {
  const bool unsafe = std::any_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F;
  });
  if (unsafe || name.find("..") != std::string_view::npos) return std::nullopt;
  return std::string(name) + ".bin";
}

}  // namespace tolvarex::app
