#pragma once
// Where each field of the off-line information record lies. The library builds and reads the
// record; the writer stores it and counts the serial number and the production count up in it
// while it programs on its own. Multi-byte fields are little-endian.
#include <cstddef>
#include <cstdint>

namespace tolvarex::link::offline_record {

struct Field {
  size_t at;
  size_t size;
  [[nodiscard]] constexpr size_t end() const { return at + size; }
};

// Byte sum of everything from kSize on, with the counter fields taken as zero.
inline constexpr Field kSum{0, 2};
// Bytes in the whole record, options included.
inline constexpr Field kSize{2, 2};
// 1 when a record is stored.
inline constexpr Field kValid{4, 1};
inline constexpr Field kPartCode{5, 2};
inline constexpr Field kIdValue{7, 4};
inline constexpr Field kImageStart{15, 4};
inline constexpr Field kImageLength{19, 4};
inline constexpr Field kImageSum{23, 2};
inline constexpr Field kAutoSteps{25, 1};
inline constexpr Field kSerialFlags{26, 1};
inline constexpr Field kSerialAddress{27, 4};
inline constexpr Field kSerialString{31, 12};
inline constexpr Field kSerialNumber{43, 4};
// Counted up by the writer; stored as 0.
inline constexpr Field kCurrentNumber{47, 4};
inline constexpr Field kMaxCounter{51, 2};
// Counted up by the writer; stored as 0.
inline constexpr Field kCurrentCounter{53, 2};
inline constexpr Field kSpare{55, 2};
inline constexpr Field kTargetParams{57, 4};
inline constexpr Field kOptionFormat{61, 1};
// Number of option bytes that follow the header.
inline constexpr Field kOptionBytes{62, 1};

inline constexpr size_t kHeaderSize = 63;
// What the writer hands back; it never keeps more.
inline constexpr size_t kReadSize = 256;

static_assert(kOptionBytes.end() == kHeaderSize);
static_assert(kCurrentCounter.end() <= kHeaderSize && kHeaderSize <= kReadSize);

}  // namespace tolvarex::link::offline_record
