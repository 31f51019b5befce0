// flock on a descriptor: released by close and by the process's end; file_lock_win.cpp has
// LockFileEx.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_lock.h"

namespace tolvarex::base {

// The file is opened, or created with mode 0644. The call then blocks until flock grants the
// exclusive lock, waiting again whenever a signal interrupts it. On any failure the descriptor is
// closed and a lock holding -1 is returned.
FileLock FileLock::Acquire(const std::string& utf8Path, std::error_code* error) {
  FileLock lock;
  const int fd = ::open(utf8Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    if (error != nullptr) *error = std::error_code(errno, std::generic_category());
    return lock;
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      if (error != nullptr) *error = std::error_code(errno, std::generic_category());
      ::close(fd);
      return lock;
    }
  }
  lock.native_ = fd;
  return lock;
}

// This works like Acquire but never waits. A lock held elsewhere (EWOULDBLOCK) sets *busy instead
// of *error.
FileLock FileLock::TryAcquire(const std::string& utf8Path, bool* busy, std::error_code* error) {
  FileLock lock;
  if (busy != nullptr) *busy = false;
  const int fd = ::open(utf8Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    if (error != nullptr) *error = std::error_code(errno, std::generic_category());
    return lock;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) {
      if (busy != nullptr) *busy = true;
    } else if (error != nullptr) {
      *error = std::error_code(errno, std::generic_category());
    }
    ::close(fd);
    return lock;
  }
  lock.native_ = fd;
  return lock;
}

// Truncates the file, then writes with pwrite at explicit offsets, so the descriptor's position
// plays no part. Short writes continue, EINTR retries, and a zero-byte write counts as failure.
bool FileLock::WriteNote(const std::string& text) {
  if (native_ == -1) return false;
  const int fd = static_cast<int>(native_);
  if (::ftruncate(fd, 0) != 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Closing the descriptor drops the flock; a second call does nothing.
void FileLock::Release() {
  if (native_ != -1) ::close(static_cast<int>(native_));
  native_ = -1;
}

}  // namespace tolvarex::base
