#include "auto_steps.h"

#include "control_ids.h"

namespace tolvarex::app {

const std::array<AutoStepRow, 6>& AutoStepTable() {
  static const std::array<AutoStepRow, 6> table{{
      {AutoStep::WholeChipErase, 0x01, ids::kAutoStepBox + 0, TextId::kWholeChipErase},
      {AutoStep::Erase, 0x20, ids::kAutoStepBox + 1, TextId::kErase},
      {AutoStep::BlankCheck, 0x02, ids::kAutoStepBox + 2, TextId::kBlankCheck},
      {AutoStep::Program, 0x04, ids::kAutoStepBox + 3, TextId::kProgram},
      {AutoStep::Verify, 0x08, ids::kAutoStepBox + 4, TextId::kVerify},
      {AutoStep::WriteOptions, 0x10, ids::kAutoStepBox + 5, TextId::kWriteOptions},
  }};
  return table;
}

}  // namespace tolvarex::app
