#pragma once
// The image every Program/Verify benchmark sends: a full 64 KiB flash of varied bytes, so no
// layer can take a shortcut for blank or repeating data.
#include <cstddef>
#include <cstdint>
#include <vector>

inline std::vector<uint8_t> BenchImage(size_t size = 65536) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
  return image;
}
