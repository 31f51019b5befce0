#pragma once
// The six steps of an Auto run, in the order they run, with their AutoSteps bits.
#include <array>
#include <cstdint>

#include "language_texts.h"

namespace tolvarex::app {

enum class AutoStep { WholeChipErase, Erase, BlankCheck, Program, Verify, WriteOptions };

struct AutoStepRow {
  AutoStep step;
  uint8_t mask;
  int checkBoxId;
  TextId caption;
};

// Erase's bit (0x20) sits above the others although it runs second.
[[nodiscard]] const std::array<AutoStepRow, 6>& AutoStepTable();

}  // namespace tolvarex::app
