#pragma once
// Where a register lies in a page's read or write block: at its address offset, least
// significant byte first on the bit pages (the reverse of the view order), in view order on
// the other pages. Bytes where no register lies are 0xFF.
#include <cstdint>
#include <span>
#include <vector>

namespace tolvarex::app {

// True when `size` bytes at `offset` lie wholly inside a block of blockSize bytes.
[[nodiscard]] bool RegisterFits(int32_t offset, int32_t size, size_t blockSize);

// The register's view bytes taken from the block; a register that does not fit reads as
// `size` bytes of 0xFF, as a byte where nothing lies would.
[[nodiscard]] std::vector<uint8_t> RegisterFromBlock(std::span<const uint8_t> block, int32_t offset,
                                                     int32_t size, bool leastSignificantFirst);

}  // namespace tolvarex::app
