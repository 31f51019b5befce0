// The POSIX forms of RegularFile's system calls; regular_file_win.cpp has the Windows ones.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/regular_file.h"

namespace tolvarex::base {

RegularFile RegularFile::Open(const std::string& utf8Path) {
  RegularFile file;
  // Non-blocking so that a FIFO without a writer cannot hold the caller in open(); it changes
  // nothing for the regular file that is then read.
  const int fd = ::open(utf8Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    file.error_ = std::error_code(errno, std::system_category());
    return file;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    file.error_ = std::error_code(errno, std::system_category());
    ::close(fd);
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    file.status_ = FileStatus::kNotRegular;
    ::close(fd);
    return file;
  }
  file.fd_ = fd;
  file.status_ = FileStatus::kOk;
  return file;
}

void RegularFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<uint64_t> RegularFile::Size() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(info.st_size);
}

long RegularFile::ReadSome(uint8_t* data, size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, data, size);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

}  // namespace tolvarex::base
