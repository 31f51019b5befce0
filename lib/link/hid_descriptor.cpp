/*
 * Works out the longest input report a HID report descriptor declares, and whether it numbers its
 * reports. It walks the items in order, keeping the current Report Size, Count and ID, with Push
 * and Pop saving and restoring them. Each Input item adds size times count bits to its report ID's
 * total.
 */
#include "link/hid_descriptor.h"

#include <algorithm>
#include <array>
#include <vector>

namespace tolvarex::link {
namespace {

constexpr uint8_t kLongItem = 0xFE;
constexpr size_t kMaxPushDepth = 16;
// Caps the bit total so that (bits + 7) / 8 + 1 is at most 0xFFFF and still fits the uint16_t
// length.
constexpr uint64_t kMaxReportBits = 0xFFFE * 8ull;

struct Globals {
  uint32_t reportSize = 0;
  uint32_t reportCount = 0;
  uint8_t reportId = 0;
};

}  // namespace

std::optional<InputReportShape> InputReportShapeFromDescriptor(std::span<const uint8_t> d) {
  // One running bit total for each possible report ID byte.
  std::array<uint64_t, 256> inputBits{};
  bool anyInput = false;
  bool numbered = false;
  Globals g;
  std::vector<Globals> stack;
  size_t at = 0;
  while (at < d.size()) {
    const uint8_t prefix = d[at];
    if (prefix == kLongItem) {
      if (d.size() - at < 2) return std::nullopt;
      // A long item is its prefix, a data-size byte and a tag byte, then that many data bytes.
      const size_t length = 3u + d[at + 1];
      if (d.size() - at < length) return std::nullopt;
      at += length;
      continue;
    }
    static constexpr std::array<size_t, 4> kDataSize{0, 1, 2, 4};
    // The low two bits of the prefix give 0, 1, 2 or 4 data bytes; for example, 0x95 carries 1
    // byte.
    const size_t size = kDataSize[prefix & 0x03];
    if (d.size() - at < 1 + size) return std::nullopt;
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(d[at + 1 + i]) << (8 * i);
    at += 1 + size;

    // Dropping the size bits leaves type and tag, so 0x75 and 0x76 both mean Report Size.
    switch (prefix & 0xFC) {
      case 0x80:  // Input
        // For example, Report Size 8 with Report Count 63 adds 504 bits.
        inputBits[g.reportId] = std::min<uint64_t>(
            inputBits[g.reportId] + static_cast<uint64_t>(g.reportSize) * g.reportCount,
            kMaxReportBits);
        anyInput = true;
        break;
      case 0x74:  // Report Size
        g.reportSize = value;
        break;
      case 0x94:  // Report Count
        g.reportCount = value;
        break;
      case 0x84:  // Report ID
        g.reportId = static_cast<uint8_t>(value);
        numbered = true;
        break;
      case 0xA4:  // Push
        if (stack.size() == kMaxPushDepth) return std::nullopt;
        stack.push_back(g);
        break;
      case 0xB4:  // Pop
        if (stack.empty()) return std::nullopt;
        g = stack.back();
        stack.pop_back();
        break;
      default:
        break;
    }
  }
  if (!anyInput) return std::nullopt;
  const uint64_t bits = *std::max_element(inputBits.begin(), inputBits.end());
  // For example, 504 bits gives 63 bytes, plus 1 for the ID byte, so the length is 64.
  return InputReportShape{static_cast<uint16_t>((bits + 7) / 8 + 1), numbered};
}

}  // namespace tolvarex::link
