// The Windows forms of the file calls in file_bytes.cpp: UTF-8 paths as wide names, regular
// files only, replacements written beside the target, flushed and moved over it.
#include <process.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

#include "core/wide_text.h"
#include "core/win_files.h"
#include "project/file_bytes.h"

namespace tolvarex {

FileHandle OpenForReading(const std::string& path) {
  const HANDLE h = win::OpenRegularForReading(path);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  const int fd = win::DescriptorOf(h, _O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "rb");
  // Once _fdopen succeeds, closing the FILE closes the descriptor, so only this failure path
  // closes it by hand.
  if (file == nullptr) _close(fd);
  return FileHandle(file);
}

std::optional<uint64_t> FileSize(std::FILE* file) { return win::RegularFileSize(_fileno(file)); }

namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes, const FileWriteOps* ops) {
  size_t done = 0;
  while (done < bytes.size()) {
    // _write takes an unsigned count, so each call is capped at 1 GiB; a 3 GiB buffer goes out in
    // at least three calls.
    const size_t left = std::min<size_t>(bytes.size() - done, 1u << 30);
    const long wrote = ops != nullptr && ops->write
                           ? ops->write(fd, bytes.data() + done, left)
                           : _write(fd, bytes.data() + done, static_cast<unsigned>(left));
    if (wrote < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as failure, so a write that makes no progress cannot loop
    // forever.
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::span<const uint8_t> bytes,
                         const FileWriteOps* ops) {
  const std::filesystem::path target = PathFromUtf8(path);
  if (target.filename().empty()) return false;
  // Same folder, so the move stays on one volume.
  static std::atomic<uint32_t> serial{0};
  std::string temp;
  int fd = -1;
  // Each attempt takes a fresh serial, so a name that is already taken is passed over; after 100
  // taken names the replace gives up.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    std::string name(1, '.');
    name.append(Utf8FromPath(target.filename())).append(".tmp");
    name.append(std::to_string(_getpid())).append(1, '_');
    name.append(std::to_string(serial.fetch_add(1)));
    temp = Utf8FromPath(target.parent_path() / PathFromUtf8(name));
    bool existed = false;
    fd = win::CreateNewForWriting(temp, &existed);
    // Only a name that already existed is retried; any other create failure ends the replace at
    // once.
    if (fd < 0 && !existed) return false;
  }
  if (fd < 0) return false;
  // The flush comes before the move, so path is replaced only after the new contents are written
  // and flushed.
  bool ok = WriteAll(fd, bytes, ops) && win::Flush(fd);
  // The descriptor is closed even when the write failed, and a failed close also fails the
  // replace.
  ok = _close(fd) == 0 && ok;
  ok = ok && win::MoveOver(temp, path);
  if (!ok) win::Remove(temp);
  return ok;
}

}  // namespace tolvarex
