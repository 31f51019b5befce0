#pragma once
// Replacing a file's contents so that a crash, a kill or a full disk leaves either the old file
// or the new one, never a part of either, and no temporary file that outlives its process.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace tolvarex::base {

// For tests: a write that fails part way, or a file system without unnamed temporary files.
struct FileWriteOps {
  // Like ::write: bytes written, or -1 with errno set.
  std::function<long(int fd, const uint8_t* data, size_t size)> write;
  // Write through a named temporary even where the system offers an unnamed one.
  bool namedTemporary = false;
};

// Writes bytes to a new file in path's folder, flushes it to disk, renames it over path and
// syncs the folder, so that the rename lasts too. A file that is replaced keeps its permission
// bits; a new one gets what a plain create would give it. False, with the old file untouched,
// no temporary left and *error saying why, when any step fails. Temporaries that earlier saves
// of the same name left behind when their process died are removed on the way.
[[nodiscard]] bool ReplaceFileContents(const std::string& utf8Path, std::span<const uint8_t> bytes,
                                       const FileWriteOps* ops = nullptr,
                                       std::error_code* error = nullptr);

// The name a temporary of targetName gets while it is named: "." + targetName + ".tmp" + the
// process number + "_" + a serial (the form earlier versions left behind, so those are found).
[[nodiscard]] std::string TemporaryName(std::string_view targetName, uint64_t process,
                                        uint32_t serial);
// The process number in entry when entry is a temporary of targetName; nullopt otherwise.
[[nodiscard]] std::optional<uint64_t> TemporaryOwner(std::string_view entry,
                                                     std::string_view targetName);

}  // namespace tolvarex::base
