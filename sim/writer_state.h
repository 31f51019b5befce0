#pragma once
// What the virtual writer keeps across runs: its firmware versions, the target chip and the
// off-line store.
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/chip_model.h"

namespace tolvarex::sim {

struct FirmwareInfo {
  uint32_t version = 0x80040000;
  uint16_t subVersion = 0x0104;
  uint8_t coreSupport = 4;
};

struct WriterState {
  FirmwareInfo firmware;
  ChipModel chip;
  uint32_t offLineImageAddress = 0;
  std::vector<uint8_t> offLineImage;
  std::optional<std::vector<uint8_t>> offLineRecord;
};

}  // namespace tolvarex::sim
