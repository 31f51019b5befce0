// LockFileEx on a handle: released by CloseHandle and by the process's end; file_lock_posix.cpp
// has flock.
#include <windows.h>

#include "base/file_lock.h"
#include "base/wide_text.h"

namespace tolvarex::base {

// OPEN_ALWAYS creates the file if it is absent. Shared read and write access lets other processes
// open it too. Without LOCKFILE_FAIL_IMMEDIATELY, LockFileEx waits for the exclusive lock.
FileLock FileLock::Acquire(const std::string& utf8Path, std::error_code* error) {
  FileLock lock;
  const HANDLE handle = CreateFileW(WideFromUtf8(utf8Path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error != nullptr)
      *error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return lock;
  }
  // The zeroed OVERLAPPED places the one locked byte at offset 0.
  OVERLAPPED whole{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
    if (error != nullptr)
      *error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    CloseHandle(handle);
    return lock;
  }
  // INVALID_HANDLE_VALUE, the only handle that reads as -1, was turned away above, so -1 still
  // means no lock.
  lock.native_ = reinterpret_cast<intptr_t>(handle);
  return lock;
}

namespace {

// The byte TryAcquire locks: far past any note, so that the note stays readable by others
// (a Windows lock keeps other handles from reading the bytes it covers).
constexpr DWORD kNoteFreeOffsetHigh = 0x40000000;

}  // namespace

FileLock FileLock::TryAcquire(const std::string& utf8Path, bool* busy, std::error_code* error) {
  FileLock lock;
  if (busy != nullptr) *busy = false;
  const HANDLE handle = CreateFileW(WideFromUtf8(utf8Path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (error != nullptr)
      *error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    return lock;
  }
  OVERLAPPED beyondNote{};
  // OffsetHigh 0x40000000 makes the locked byte's offset 0x40000000 × 2^32, which is 2^62.
  beyondNote.OffsetHigh = kNoteFreeOffsetHigh;
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                  &beyondNote)) {
    const DWORD why = GetLastError();
    // Both of these codes are reported as busy rather than as an error.
    if (why == ERROR_LOCK_VIOLATION || why == ERROR_IO_PENDING) {
      if (busy != nullptr) *busy = true;
    } else if (error != nullptr) {
      *error = std::error_code(static_cast<int>(why), std::system_category());
    }
    CloseHandle(handle);
    return lock;
  }
  lock.native_ = reinterpret_cast<intptr_t>(handle);
  return lock;
}

// Moves to the start and truncates there, then writes the note in a single WriteFile call; the
// result is true only when every byte was written.
bool FileLock::WriteNote(const std::string& text) {
  if (native_ == -1) return false;
  const auto handle = reinterpret_cast<HANDLE>(native_);
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) return false;
  DWORD written = 0;
  return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

// Closing the handle frees its lock, and native_ returns to -1 so a second call does nothing.
void FileLock::Release() {
  if (native_ != -1) CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = -1;
}

}  // namespace tolvarex::base
