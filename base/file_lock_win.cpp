// LockFileEx on a handle: released by CloseHandle and by the process's end; file_lock_posix.cpp
// has flock.
#include <windows.h>

#include "base/file_lock.h"
#include "base/wide_text.h"

namespace tolvarex::base {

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
  OVERLAPPED whole{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole)) {
    if (error != nullptr)
      *error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
    CloseHandle(handle);
    return lock;
  }
  lock.native_ = reinterpret_cast<intptr_t>(handle);
  return lock;
}

void FileLock::Release() {
  if (native_ != -1) CloseHandle(reinterpret_cast<HANDLE>(native_));
  native_ = -1;
}

}  // namespace tolvarex::base
