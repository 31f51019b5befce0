/*
 * Cuts one register's bytes out of a read block at its offset, reversing them when the block
 * stores the least significant byte first.
 */
#include "register_block.h"

#include <algorithm>

namespace tolvarex::app {

bool RegisterFits(int32_t offset, int32_t size, size_t blockSize) {
  if (offset < 0 || size < 0) return false;
  // The sum is taken in 64 bits, so a large offset plus size cannot overflow.
  return static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) <= blockSize;
}

std::vector<uint8_t> RegisterFromBlock(std::span<const uint8_t> block, int32_t offset, int32_t size,
                                       bool leastSignificantFirst) {
  // A negative size gives an empty result.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 0)), 0xFF);
  if (!RegisterFits(offset, size, block.size())) return bytes;
  const auto first = block.begin() + offset;
  if (leastSignificantFirst) {
    // Example: block bytes 12 34 at the offset become view bytes 34 12.
    std::reverse_copy(first, first + size, bytes.begin());
  } else {
    std::copy(first, first + size, bytes.begin());
  }
  return bytes;
}

}  // namespace tolvarex::app
