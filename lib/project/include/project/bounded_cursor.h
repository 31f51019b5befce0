#pragma once
// Reads fields of a byte block in order. Every read is checked against the block: one that
// would pass its end, or a step back before its start, fails and leaves the cursor failed, so
// a parser can read on and test once. Numbers are big-endian.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tolvarex {

class BoundedCursor {
 public:
  explicit BoundedCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  // Positions may lie past the end; only reads there fail.
  BoundedCursor& Seek(size_t at) {
    at_ = at;
    return *this;
  }
  BoundedCursor& Skip(size_t n) {
    at_ = n <= SIZE_MAX - at_ ? at_ + n : SIZE_MAX;
    return *this;
  }
  // From the end of the block; fails when the block is shorter than `back`.
  BoundedCursor& SeekFromEnd(size_t back) {
    if (back > bytes_.size()) return Fail();
    at_ = bytes_.size() - back;
    return *this;
  }
  // Steps back; fails before the start.
  BoundedCursor& Back(size_t n) {
    if (n > at_) return Fail();
    at_ -= n;
    return *this;
  }

  std::optional<uint8_t> U8() {
    const auto b = Bytes(1);
    if (!b) return std::nullopt;
    return (*b)[0];
  }
  std::optional<uint16_t> Be16() {
    const auto b = Bytes(2);
    if (!b) return std::nullopt;
    return static_cast<uint16_t>(((*b)[0] << 8) | (*b)[1]);
  }
  std::optional<uint32_t> Be32() {
    const auto high = Be16();
    const auto low = Be16();
    if (!high || !low) return std::nullopt;
    return (static_cast<uint32_t>(*high) << 16) | *low;
  }
  // The next n bytes, still inside the block.
  std::optional<std::span<const uint8_t>> Bytes(size_t n) {
    if (!ok_ || at_ > bytes_.size() || n > bytes_.size() - at_) {
      Fail();
      return std::nullopt;
    }
    const auto out = bytes_.subspan(at_, n);
    at_ += n;
    return out;
  }

  // A cursor over the rest of the block from the current position (empty when past the end;
  // failed when this one is).
  [[nodiscard]] BoundedCursor Rest() const {
    BoundedCursor rest(at_ <= bytes_.size() ? bytes_.subspan(at_) : std::span<const uint8_t>{});
    rest.ok_ = ok_ && at_ <= bytes_.size();
    return rest;
  }

  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] size_t position() const { return at_; }

 private:
  BoundedCursor& Fail() {
    ok_ = false;
    return *this;
  }

  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace tolvarex
