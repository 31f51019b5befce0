#pragma once
// The checksum an image is known by: in the window's buffer panel, the production record, the
// command line's reports. The library's project and off-line sums are the same figure.
#include <cstdint>
#include <span>

namespace tolvarex::front {

// The byte sum cut to 16 bits; 0 for no bytes.
[[nodiscard]] uint16_t ImageChecksum(std::span<const uint8_t> bytes);

}  // namespace tolvarex::front
