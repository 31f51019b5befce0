#pragma once
// An exclusive lock held on a small companion file for as long as the object lives: what keeps
// two processes from changing one shared file at once. The lock goes with the open file, so a
// process that dies releases it too; the lock file itself stays, empty.
#include <cstdint>
#include <string>
#include <system_error>

namespace tolvarex::base {

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens or creates utf8Path and waits until this process holds its lock alone. An object that
  // holds nothing, with *error saying why, when the file cannot be opened or locked.
  [[nodiscard]] static FileLock Acquire(const std::string& utf8Path, std::error_code* error);
  [[nodiscard]] bool held() const { return native_ != -1; }

 private:
  void Release();
  intptr_t native_ = -1;  // the descriptor, or the Windows handle
};

}  // namespace tolvarex::base
