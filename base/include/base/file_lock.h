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
  // As Acquire, but never waits: when another process holds the lock, an object that holds
  // nothing with *busy set (and *error clear). The note of a lock taken this way stays readable
  // by others while it is held (on Windows the lock covers a byte far past the note).
  [[nodiscard]] static FileLock TryAcquire(const std::string& utf8Path, bool* busy,
                                           std::error_code* error);
  // Replaces the lock file's contents with text (who holds it), for another process to read.
  bool WriteNote(const std::string& text);
  [[nodiscard]] bool held() const { return native_ != -1; }

 private:
  void Release();
  intptr_t native_ = -1;  // the descriptor, or the Windows handle
};

}  // namespace tolvarex::base
