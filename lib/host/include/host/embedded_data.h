#pragma once
// Lookup of the images the library carries: writer firmware ("FWCODE") and ISP loaders
// ("ISPCode"), by type and number.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tolvarex::host {

// What a stand-in image begins with: the bytes made up to run the update flows without the
// hardware vendor's images. A real image never carries it.
inline constexpr std::array<uint8_t, 16> kStandInTag{'T', 'O', 'L', 'V', 'A', 'R', 'E', 'X',
                                                     '-', 'S', 'T', 'A', 'N', 'D', 'I', 'N'};

// The image's bytes, valid for the life of the process; nullopt when the build carries none.
[[nodiscard]] std::optional<std::span<const uint8_t>> FindResource(std::string_view type,
                                                                   uint32_t id);

// Whether the image the build carries under this type and number is a stand-in: the build
// recorded it as one, or its bytes begin with the tag. False when there is no such image.
[[nodiscard]] bool IsStandIn(std::string_view type, uint32_t id);

// Whether these bytes begin with the stand-in tag.
[[nodiscard]] bool HasStandInTag(std::span<const uint8_t> image);

}  // namespace tolvarex::host
