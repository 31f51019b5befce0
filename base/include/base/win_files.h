#pragma once
// File calls on Windows for paths held as UTF-8: wide names for CreateFileW and friends, never
// the ANSI code page. What the POSIX code gets from open(O_NONBLOCK) + fstat(S_ISREG), rename()
// and fsync(). A platform header: only Windows sources include it (it is empty elsewhere);
// portable code uses regular_file.h and file_replace.h instead.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include "base/wide_text.h"

namespace tolvarex::base::win {

// A regular file on a disk, or nothing: a folder, a pipe, a console or a device ("CON",
// "\\.\pipe\x", "COM1") is refused after the open, which never waits for any of them.
[[nodiscard]] inline HANDLE OpenRegularForReading(const std::string& utf8Path) {
  const HANDLE h = CreateFileW(WideFromUtf8(utf8Path).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return h;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// A C runtime descriptor owning the handle (closed with _close), or -1 with the handle closed.
[[nodiscard]] inline int DescriptorOf(HANDLE h, int flags) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) CloseHandle(h);
  return fd;
}

// The size of a regular disk file behind a descriptor; nullopt for anything else.
[[nodiscard]] inline std::optional<uint64_t> RegularFileSize(int fd) {
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  LARGE_INTEGER size{};
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size) ||
      size.QuadPart < 0) {
    return std::nullopt;
  }
  return static_cast<uint64_t>(size.QuadPart);
}

// A new file that must not exist yet, for writing; -1 when it exists or cannot be made.
[[nodiscard]] inline int CreateNewForWriting(const std::string& utf8Path, bool* existed) {
  const HANDLE h = CreateFileW(WideFromUtf8(utf8Path).c_str(), GENERIC_WRITE, 0, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (existed != nullptr)
    *existed = h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS;
  if (h == INVALID_HANDLE_VALUE) return -1;
  return DescriptorOf(h, _O_WRONLY);
}

// fsync: the file's data on the disk before it is renamed over the old one.
[[nodiscard]] inline bool Flush(int fd) {
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != FALSE;
}

// rename(): replaces the target, and returns only once the move is on the disk.
[[nodiscard]] inline bool MoveOver(const std::string& from, const std::string& to) {
  return MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

inline void Remove(const std::string& utf8Path) { DeleteFileW(WideFromUtf8(utf8Path).c_str()); }

// Something is there (a file, a folder, a device).
[[nodiscard]] inline bool Exists(const std::string& utf8Path) {
  return GetFileAttributesW(WideFromUtf8(utf8Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Something is there that is no regular file: a folder, or a device or pipe name.
[[nodiscard]] inline bool IsSpecial(const std::string& utf8Path) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(utf8Path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const HANDLE h =
      CreateFileW(WideFromUtf8(utf8Path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool special = GetFileType(h) != FILE_TYPE_DISK;
  CloseHandle(h);
  return special;
}

// A Windows error as the std::errc callers compare with on every platform (the C++ library here
// maps none of them); any other stays in the system category.
[[nodiscard]] inline std::error_code ErrorCode(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_DIRECTORY:
      return std::make_error_code(std::errc::is_a_directory);
    default:
      return {static_cast<int>(error), std::system_category()};
  }
}

// fopen for a UTF-8 path.
[[nodiscard]] inline std::FILE* OpenStdio(const std::string& utf8Path, const wchar_t* mode) {
  return _wfopen(WideFromUtf8(utf8Path).c_str(), mode);
}

}  // namespace tolvarex::base::win
#endif
