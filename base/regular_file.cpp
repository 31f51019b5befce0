/*
 * Reads regular files whole under a caller's size bound, using RegularFile's Open, Size and
 * ReadSome. ReadRegularFile opens the file, refuses one whose size already passes the bound, then
 * reads through ReadRest. ReadRest sizes its buffer as Size minus position_ and fills it with
 * ReadExactly. position_ counts only bytes read through ReadExactly.
 */
#include "base/regular_file.h"

#include <cstdint>
#include <utility>

namespace tolvarex::base {

RegularFile::~RegularFile() { Close(); }

// The source keeps -1 as fd_, so its destructor closes nothing.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      position_(other.position_),
      status_(other.status_),
      error_(other.error_) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    position_ = other.position_;
    status_ = other.status_;
    error_ = other.error_;
  }
  return *this;
}

std::optional<std::vector<uint8_t>> RegularFile::ReadRest(uint64_t maxBytes) {
  const std::optional<uint64_t> size = Size();
  // A position past the current size means the file shrank.
  if (!size.has_value() || position_ > *size) return std::nullopt;
  const uint64_t rest = *size - position_;
  // The SIZE_MAX / 2 cap keeps rest representable as a vector size.
  if (rest > maxBytes || rest > SIZE_MAX / 2) return std::nullopt;
  std::vector<uint8_t> bytes(static_cast<size_t>(rest));
  if (!ReadExactly(bytes)) return std::nullopt;
  return bytes;
}

bool RegularFile::ReadExactly(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    const long got = ReadSome(out.data() + done, out.size() - done);
    // Both the end of the file and an error fail here; bytes already read stay counted in
    // position_.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
    position_ += static_cast<uint64_t>(got);
  }
  return true;
}

FileContents ReadRegularFile(const std::string& utf8Path, uint64_t maxBytes) {
  FileContents contents;
  RegularFile file = RegularFile::Open(utf8Path);
  contents.status = file.status();
  contents.error = file.error();
  if (!file.is_open()) return contents;
  const std::optional<uint64_t> size = file.Size();
  // An unknown size is not refused here; ReadRest then fails it.
  if (size.has_value() && *size > maxBytes) {
    contents.status = FileStatus::kTooLarge;
    return contents;
  }
  std::optional<std::vector<uint8_t>> bytes = file.ReadRest(maxBytes);
  if (!bytes.has_value()) {
    // Grown past the bound between the two looks counts as too large, like a file that was.
    const std::optional<uint64_t> now = file.Size();
    contents.status =
        now.has_value() && *now > maxBytes ? FileStatus::kTooLarge : FileStatus::kReadError;
    return contents;
  }
  contents.bytes = std::move(*bytes);
  return contents;
}

}  // namespace tolvarex::base
