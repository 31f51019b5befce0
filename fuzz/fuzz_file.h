#pragma once
// Readers that only take a path get the fuzz input through one scratch file per process.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolvarex::fuzz {

inline const std::string& ScratchPath(const char* suffix) {
  static const std::string path = [suffix] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tolvarex_fuzz_" +
           std::to_string(getpid()) + suffix;
  }();
  return path;
}

// Replaces the scratch file's contents; aborts when it cannot, as the run would test nothing.
inline const std::string& WriteScratch(const uint8_t* data, size_t size, const char* suffix) {
  const std::string& path = ScratchPath(suffix);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  if (std::fclose(file) != 0) std::abort();
  return path;
}

}  // namespace tolvarex::fuzz
