#pragma once
// Lookup of the images the library carries: writer firmware ("FWCODE") and ISP loaders
// ("ISPCode"), by type and number.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tolvarex::host {

// The image's bytes, valid for the life of the process; nullopt when the build carries none.
[[nodiscard]] std::optional<std::span<const uint8_t>> FindResource(std::string_view type,
                                                                   uint32_t id);

}  // namespace tolvarex::host
