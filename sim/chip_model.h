#pragma once
// The target chip behind the virtual writer.
#include <cstdint>
#include <vector>

namespace tolvarex::sim {

struct ChipModel {
  std::vector<uint8_t> flash = std::vector<uint8_t>(65536, 0xFF);
  uint32_t pageSize = 256;
  std::vector<uint8_t> options = std::vector<uint8_t>(8, 0xFF);
  bool locked = false;
  uint32_t idValue = 0;

  // Flash programming can only clear bits: each byte becomes old AND new. Bytes past the end of
  // the flash are dropped.
  void Program(uint32_t address, const std::vector<uint8_t>& data);
  // Pages from address 0; a count beyond the flash erases what there is.
  void ErasePages(uint32_t pages);
  // Flash blank, option bytes erased, lock gone.
  void EraseWhole();
};

}  // namespace tolvarex::sim
