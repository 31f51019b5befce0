// Any text as an S-record file: a status, and a loaded image never ends past the flash size.
#include <cstdint>
#include <cstdlib>

#include "front/image_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kFlash = 0x40000;
  for (uint32_t load : {0u, 0x1000u}) {
    const tolvarex::front::ImageRead read = tolvarex::front::ReadImageBytes(
        {data, size}, tolvarex::front::ImageFormat::kSRecord, load, kFlash);
    if (read.status == tolvarex::front::ImageReadStatus::kLoaded) {
      if (!read.detail.empty() || load + read.image.size() > kFlash) std::abort();
    } else if (!read.image.empty()) {
      std::abort();
    }
  }
  return 0;
}
