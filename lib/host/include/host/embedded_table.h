#pragma once
// The images compiled into the library; the table is generated from the data folder.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvarex::host {

struct EmbeddedImage {
  const char* type;
  uint32_t id;
  const uint8_t* bytes;
  size_t size;
  bool standIn;  // began with the stand-in tag when the build embedded it
};

[[nodiscard]] std::span<const EmbeddedImage> EmbeddedImages();

}  // namespace tolvarex::host
