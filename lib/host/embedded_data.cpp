/*
 * Finds an image in the build's EmbeddedImages table by a linear scan that must match both the
 * number and the type text. FindResource returns a span over the table's own bytes. IsStandIn
 * accepts an image whose entry carries the standIn flag or whose bytes begin with the whole of
 * kStandInTag; an image shorter than the tag never matches.
 */
#include "host/embedded_data.h"

#include <algorithm>

#include "host/embedded_table.h"

namespace tolvarex::host {
namespace {

const EmbeddedImage* Find(std::string_view type, uint32_t id) {
  for (const EmbeddedImage& image : EmbeddedImages()) {
    if (image.id == id && type == image.type) return &image;
  }
  return nullptr;
}

}  // namespace

std::optional<std::span<const uint8_t>> FindResource(std::string_view type, uint32_t id) {
  const EmbeddedImage* image = Find(type, id);
  if (image == nullptr) return std::nullopt;
  return std::span<const uint8_t>(image->bytes, image->size);
}

bool HasStandInTag(std::span<const uint8_t> image) {
  return image.size() >= kStandInTag.size() &&
         std::equal(kStandInTag.begin(), kStandInTag.end(), image.begin());
}

bool IsStandIn(std::string_view type, uint32_t id) {
  const EmbeddedImage* image = Find(type, id);
  return image != nullptr && (image->standIn || HasStandInTag({image->bytes, image->size}));
}

}  // namespace tolvarex::host
