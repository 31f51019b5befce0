/*
 * Changes the chip model's memory as real flash does: programming can only clear bits, and erasing
 * sets bytes back to 0xFF.
 */
#include "sim/chip_model.h"

#include <algorithm>

namespace tolvarex::sim {

void ChipModel::Program(uint32_t address, const std::vector<uint8_t>& data) {
  for (size_t i = 0; i < data.size(); ++i) {
    // Computed in 64 bits so an address near the top of the 32-bit range cannot wrap back to the
    // start of flash.
    const uint64_t at = static_cast<uint64_t>(address) + i;
    if (at >= flash.size()) break;
    flash[at] &= data[i];
  }
}

void ChipModel::ErasePages(uint32_t pages) {
  // 300 pages of 256 bytes give 76800 bytes, which is clamped to the 65536 bytes of flash.
  const uint64_t bytes = std::min<uint64_t>(static_cast<uint64_t>(pages) * pageSize, flash.size());
  std::fill_n(flash.begin(), bytes, 0xFF);
}

void ChipModel::EraseWhole() {
  std::fill(flash.begin(), flash.end(), 0xFF);
  // A whole erase also blanks the option bytes and clears the lock, which ErasePages leaves alone.
  std::fill(options.begin(), options.end(), 0xFF);
  locked = false;
}

}  // namespace tolvarex::sim
