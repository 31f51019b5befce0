#pragma once
// The Auto steps as the window shows them: the shared table with each step's box and caption.
#include <array>
#include <cstdint>

#include "front/auto_steps.h"
#include "language_texts.h"

namespace tolvarex::app {

using front::AutoStep;

struct AutoStepRow {
  AutoStep step;
  uint8_t mask;
  int checkBoxId;
  TextId caption;
};

// In the order the steps run; Erase's bit (0x20) sits above the others although it runs second.
[[nodiscard]] const std::array<AutoStepRow, 6>& AutoStepTable();

}  // namespace tolvarex::app
