#pragma once
// Bounded reads of regular files named by UTF-8 paths. Paths come from callers that cannot be
// trusted (a record, a command line, a settings file): only regular files are opened, the open
// never waits for a FIFO's writer or a device's carrier, and nothing is read or allocated past
// the bound the caller gives.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace tolvarex::base {

enum class FileStatus {
  kOk,
  kCannotOpen,  // missing, or not allowed; error() says which
  kNotRegular,  // a folder, FIFO, device or console: refused after an open that did not wait
  kTooLarge,    // more bytes than the caller's bound; nothing was read
  kReadError,
};

// One regular file open for reading, read from the front. Closed on destruction.
class RegularFile {
 public:
  RegularFile() = default;
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  [[nodiscard]] static RegularFile Open(const std::string& utf8Path);

  [[nodiscard]] bool is_open() const { return fd_ >= 0; }
  // kOk once open; else why the open failed.
  [[nodiscard]] FileStatus status() const { return status_; }
  // The system's reason when the open failed; empty for kNotRegular.
  [[nodiscard]] std::error_code error() const { return error_; }
  // The descriptor (the C runtime's on Windows), for a reader that takes one; still owned here.
  // Reading through it leaves the position below behind.
  [[nodiscard]] int descriptor() const { return fd_; }

  // The size now, which counts bytes appended since the open; nullopt when closed or unknown.
  [[nodiscard]] std::optional<uint64_t> Size() const;
  // From the read position to the current end. nullopt, with nothing read, when that is more
  // than maxBytes; nullopt on a read error or a file that shrank meanwhile.
  [[nodiscard]] std::optional<std::vector<uint8_t>> ReadRest(uint64_t maxBytes);
  // Fills out from the read position; false when the file ends first.
  [[nodiscard]] bool ReadExactly(std::span<uint8_t> out);

 private:
  // Up to size bytes at the read position: the count, 0 at the end, -1 on an error.
  long ReadSome(uint8_t* data, size_t size);
  void Close();

  int fd_ = -1;
  uint64_t position_ = 0;
  FileStatus status_ = FileStatus::kCannotOpen;
  std::error_code error_;
};

struct FileContents {
  FileStatus status = FileStatus::kCannotOpen;
  std::vector<uint8_t> bytes;  // empty unless status is kOk
  std::error_code error;       // the open's or the read's reason, when the system gave one
};

// A whole regular file of at most maxBytes.
[[nodiscard]] FileContents ReadRegularFile(const std::string& utf8Path, uint64_t maxBytes);

}  // namespace tolvarex::base
