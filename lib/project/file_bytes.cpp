#include "project/file_bytes.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>

namespace tolvarex {

// The Windows forms of OpenForReading, FileSize and ReplaceFileContents are in file_bytes_win.cpp.
#ifndef _WIN32
FileHandle OpenForReading(const std::string& path) {
  // Non-blocking so that a FIFO without a writer cannot hold the caller in open().
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return FileHandle(file);
}
#endif

std::optional<std::vector<uint8_t>> ReadRest(std::FILE* file, uint64_t maxBytes) {
  const auto size = FileSize(file);
  const long position = std::ftell(file);
  if (!size.has_value() || position < 0 || static_cast<uint64_t>(position) > *size) {
    return std::nullopt;
  }
  const uint64_t rest = *size - static_cast<uint64_t>(position);
  if (rest > maxBytes || rest > SIZE_MAX / 2) return std::nullopt;
  // Bytes appended after the open are not part of what was opened; a file that shrank fails.
  std::vector<uint8_t> bytes(static_cast<size_t>(rest));
  if (!ReadExactly(file, bytes)) return std::nullopt;
  return bytes;
}

#ifndef _WIN32
std::optional<uint64_t> FileSize(std::FILE* file) {
  struct stat info {};
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}
#endif

bool ReadExactly(std::FILE* file, std::span<uint8_t> out) {
  return std::fread(out.data(), 1, out.size(), file) == out.size();
}

#ifndef _WIN32
namespace {

bool WriteAll(int fd, std::span<const uint8_t> bytes, const FileWriteOps* ops) {
  size_t done = 0;
  while (done < bytes.size()) {
    const size_t left = bytes.size() - done;
    const long wrote = ops != nullptr && ops->write ? ops->write(fd, bytes.data() + done, left)
                                                    : ::write(fd, bytes.data() + done, left);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, std::span<const uint8_t> bytes,
                         const FileWriteOps* ops) {
  const std::filesystem::path target(path);
  if (target.filename().empty()) return false;
  // Same folder, so the rename stays on one file system and is atomic. open() with the plain
  // create mode lets the umask apply as it would to the file itself.
  static std::atomic<uint32_t> serial{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    temp = (target.parent_path() /
            ("." + target.filename().string() + ".tmp" + std::to_string(::getpid()) + "_" +
             std::to_string(serial.fetch_add(1))))
               .string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  // A file that is replaced keeps its permissions.
  if (struct stat old{}; ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ok = ::fchmod(fd, old.st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd, bytes, ops) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const std::string folder =
      target.parent_path().empty() ? std::string(".") : target.parent_path().string();
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

#endif

}  // namespace tolvarex
