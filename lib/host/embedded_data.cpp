#include "host/embedded_data.h"

#include "host/embedded_table.h"

namespace tolvarex::host {

std::optional<std::span<const uint8_t>> FindResource(std::string_view type, uint32_t id) {
  for (const EmbeddedImage& image : EmbeddedImages()) {
    if (image.id == id && type == image.type)
      return std::span<const uint8_t>(image.bytes, image.size);
  }
  return std::nullopt;
}

}  // namespace tolvarex::host
