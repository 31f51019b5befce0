// Any file as an ELF image: a status, and a loaded image never ends past the flash size.
#include <cstdint>
#include <cstdlib>

#include "front/image_files.h"
#include "fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint32_t kFlash = 0x40000;
  const std::string& path = tolvarex::fuzz::WriteScratch(data, size, ".elf");
  const tolvarex::front::ImageRead read =
      tolvarex::front::ReadImageFile(path, tolvarex::front::ImageFormat::kElf, 0, kFlash);
  if (read.status == tolvarex::front::ImageReadStatus::kOpenError)
    std::abort();  // the file is there
  if (read.status == tolvarex::front::ImageReadStatus::kLoaded && read.image.size() > kFlash) {
    std::abort();
  }
  return 0;
}
