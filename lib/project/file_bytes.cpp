#include "project/file_bytes.h"

#include <sys/stat.h>

#include <array>

namespace tolvarex {

FileHandle OpenFile(const std::string& path, const char* mode) {
  return FileHandle(std::fopen(path.c_str(), mode));
}

std::optional<std::vector<uint8_t>> ReadRest(std::FILE* file) {
  std::vector<uint8_t> bytes;
  if (const auto size = FileSize(file); size.has_value() && *size <= SIZE_MAX / 2) {
    bytes.reserve(static_cast<size_t>(*size));
  }
  std::array<uint8_t, 65536> chunk{};
  for (;;) {
    const size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(got));
    if (got < chunk.size()) break;
  }
  if (std::ferror(file) != 0) return std::nullopt;
  return bytes;
}

std::optional<uint64_t> FileSize(std::FILE* file) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

bool ReadExactly(std::FILE* file, std::span<uint8_t> out) {
  return std::fread(out.data(), 1, out.size(), file) == out.size();
}

}  // namespace tolvarex
