// The Windows forms of RegularFile's system calls: UTF-8 paths as wide names, disk files only.
#include <algorithm>

#include "base/regular_file.h"
#include "base/wide_text.h"
#include "base/win_files.h"

namespace tolvarex::base {

// Share modes for read, write and delete let the open succeed while another process has the file
// open for writing or deletes it. A failed open of a folder counts as kNotRegular, and any other
// failure as an error code.
RegularFile RegularFile::Open(const std::string& utf8Path) {
  RegularFile file;
  const std::wstring wide = WideFromUtf8(utf8Path);
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // The reason is saved before GetFileAttributesW, which can overwrite the last-error value.
    const DWORD reason = GetLastError();
    // CreateFileW refuses a folder itself; a device or pipe it opens, without waiting.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      file.status_ = FileStatus::kNotRegular;
    } else {
      file.error_ = win::ErrorCode(reason);
    }
    return file;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // A pipe or device opens without error, so only a disk file that is not a folder passes.
  // Anything else is closed and reported as kNotRegular.
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(h);
    file.status_ = FileStatus::kNotRegular;
    return file;
  }
  const int fd = win::DescriptorOf(h, _O_RDONLY);
  // A negative descriptor is reported as too many open files.
  if (fd < 0) {
    file.error_ = std::make_error_code(std::errc::too_many_files_open);
    return file;
  }
  file.fd_ = fd;
  file.status_ = FileStatus::kOk;
  return file;
}

void RegularFile::Close() {
  // Setting fd_ to -1 makes a second Close do nothing.
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
}

std::optional<uint64_t> RegularFile::Size() const {
  if (fd_ < 0) return std::nullopt;
  return win::RegularFileSize(fd_);
}

long RegularFile::ReadSome(uint8_t* data, size_t size) {
  // _read takes an unsigned count and returns an int, so a request is capped at 1 << 30 bytes. A 3
  // GiB request therefore reads at most 1073741824 bytes in this call.
  return _read(fd_, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}

}  // namespace tolvarex::base
