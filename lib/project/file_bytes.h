#pragma once
// Whole-file reads and writes for the project exports, with the handle closed on every path.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tolvarex {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens the UTF-8 path as given; null when it does not open.
[[nodiscard]] FileHandle OpenFile(const std::string& path, const char* mode);

// Bytes from the current position to the end; nullopt on a read error.
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadRest(std::FILE* file);

// Size of an open regular file; nullopt when the system cannot tell.
[[nodiscard]] std::optional<uint64_t> FileSize(std::FILE* file);

// Fills out completely from the current position; false when the file ends first.
[[nodiscard]] bool ReadExactly(std::FILE* file, std::span<uint8_t> out);

}  // namespace tolvarex
