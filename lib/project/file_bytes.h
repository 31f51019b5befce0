#pragma once
// Whole-file reads and writes for the project exports, with the handle closed on every path.
// Paths come from callers the library cannot trust: reads open regular files only and never
// read more than the format in hand allows; writes replace the target only once the new
// contents are complete on disk.
#include <cstdint>
#include <cstdio>
#include <functional>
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

// Opens the UTF-8 path for reading; null unless it names a regular file. A FIFO, a device or a
// directory is refused at once: the open does not wait for a writer or a carrier.
[[nodiscard]] FileHandle OpenForReading(const std::string& path);

// Bytes from the current position to the end as the file stood when it was opened; nullopt on
// a read error or when there are more than maxBytes.
[[nodiscard]] std::optional<std::vector<uint8_t>> ReadRest(std::FILE* file, uint64_t maxBytes);

// Size of an open regular file; nullopt when the system cannot tell.
[[nodiscard]] std::optional<uint64_t> FileSize(std::FILE* file);

// Fills out completely from the current position; false when the file ends first.
[[nodiscard]] bool ReadExactly(std::FILE* file, std::span<uint8_t> out);

// Writes of a replacement file; the seam lets a test fail a write part way.
struct FileWriteOps {
  // Like ::write: bytes written, or -1.
  std::function<long(int fd, const uint8_t* data, size_t size)> write;
};

// Writes bytes to a new file beside path, flushes it to disk and renames it over path, so a
// crash or a full disk leaves either the old file or the new one, never a part. The new file
// gets the mode a plain create would give. False (with the old file untouched and no
// temporary file left) when any step fails.
[[nodiscard]] bool ReplaceFileContents(const std::string& path, std::span<const uint8_t> bytes,
                                       const FileWriteOps* ops = nullptr);

// The writes SaveAVJ makes; null restores the system's. For tests that fail a save part way.
void SetProjectSaveWriteOps(const FileWriteOps* ops);

}  // namespace tolvarex
