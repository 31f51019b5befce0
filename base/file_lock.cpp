/*
 * A FileLock uses -1 to mean no lock is held. A move hands the native value over and leaves -1
 * behind, and assignment releases any lock it already holds first.
 */
#include "base/file_lock.h"

#include <utility>

namespace tolvarex::base {

FileLock::~FileLock() { Release(); }

FileLock::FileLock(FileLock&& other) noexcept : native_(std::exchange(other.native_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    native_ = std::exchange(other.native_, -1);
  }
  return *this;
}

}  // namespace tolvarex::base
