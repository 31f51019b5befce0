/*
 * Keeps the six automatic steps in one table, built once on first call; each row pairs a step with
 * its own single-bit flag, a number and its text.
 */
#include "process/auto_steps.h"

namespace tolvarex::app {

const std::array<AutoStepRow, 6>& AutoStepTable() {
  static const std::array<AutoStepRow, 6> table{{
      {AutoStep::WholeChipErase, 0x01, 1206, TextId::kWholeChipErase},
      {AutoStep::Erase, 0x20, 1207, TextId::kErase},
      {AutoStep::BlankCheck, 0x02, 1208, TextId::kBlankCheck},
      {AutoStep::Program, 0x04, 1209, TextId::kProgram},
      {AutoStep::Verify, 0x08, 1210, TextId::kVerify},
      {AutoStep::WriteOptions, 0x10, 1211, TextId::kWriteOptions},
  }};
  return table;
}

}  // namespace tolvarex::app
