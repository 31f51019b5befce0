#pragma once
// The AVJ project file: the image followed by a footer found from the file's end.
#include <array>
#include <cstdint>
#include <ctime>
#include <span>
#include <vector>

#include "core/catalogue.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex {

inline constexpr size_t kAvjOptionBlockSize = 176;
inline constexpr uint8_t kAvjToolId = 0x16;
inline constexpr uint8_t kAvjOptionMarker = 5;
// The largest flash of any part in the catalogue (a test holds the catalogue to it).
inline constexpr uint64_t kLargestFlashBytes = 65536;
// A footer whose image and ISP names both take their 255 bytes.
inline constexpr uint64_t kMaxAvjFooterBytes = 233 + 2 * 255;
// No project a save can make is longer: a longer file is refused from its size, unread,
// however much the format's 32-bit image length could describe.
inline constexpr uint64_t kMaxAvjFileBytes = kLargestFlashBytes + kMaxAvjFooterBytes;

// What a save fixes besides the record: the two random keys and the local save time.
struct ProjectStamp {
  std::array<uint8_t, 4> projectKey{};   // option block offsets 160..163, in draw order
  std::array<uint8_t, 2> projectKey2{};  // high byte first
  std::array<uint8_t, 6> saveTime{};     // year - 2000, month, day, hour, minute, second
};

// Keys from a generator seeded with now (seconds); time from the local clock at now.
[[nodiscard]] ProjectStamp MakeProjectStamp(std::time_t now);

// The footer for the record's image and fields, names in the host's ANSI code page (each cut
// to 255 bytes). Sets ImageChecksum, OptionBlockMarker, ProjectKey, ProjectKey2 and SaveTime.
[[nodiscard]] std::vector<uint8_t> BuildAvjFooter(const PartRow& row, WriterContext& ctx,
                                                  const ProjectStamp& stamp);

// Checks a whole project file and fills the record as each check passes, so fields read
// before a failing check keep their new values. Any field that would lie outside the file
// gives 115, like a bad footer sum. ImageData is not touched.
[[nodiscard]] int32_t ReadAvjFooter(std::span<const uint8_t> file, WriterContext& ctx);

}  // namespace tolvarex
