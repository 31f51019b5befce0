// The Windows forms of RegularFile's system calls: UTF-8 paths as wide names, disk files only.
#include <algorithm>

#include "base/regular_file.h"
#include "base/win_files.h"

namespace tolvarex::base {

RegularFile RegularFile::Open(const std::string& utf8Path) {
  RegularFile file;
  const HANDLE h = win::OpenRegularForReading(utf8Path);
  if (h == INVALID_HANDLE_VALUE) {
    const auto reason = static_cast<int>(GetLastError());
    // A folder is refused by CreateFileW itself; a device or pipe after the open.
    if (win::IsSpecial(utf8Path)) {
      file.status_ = FileStatus::kNotRegular;
    } else {
      file.error_ = std::error_code(reason, std::system_category());
    }
    return file;
  }
  const int fd = win::DescriptorOf(h, _O_RDONLY);
  if (fd < 0) {
    file.error_ = std::make_error_code(std::errc::too_many_files_open);
    return file;
  }
  file.fd_ = fd;
  file.status_ = FileStatus::kOk;
  return file;
}

void RegularFile::Close() {
  if (fd_ >= 0) _close(fd_);
  fd_ = -1;
}

std::optional<uint64_t> RegularFile::Size() const {
  if (fd_ < 0) return std::nullopt;
  return win::RegularFileSize(fd_);
}

long RegularFile::ReadSome(uint8_t* data, size_t size) {
  return _read(fd_, data, static_cast<unsigned>(std::min<size_t>(size, 1u << 30)));
}

}  // namespace tolvarex::base
