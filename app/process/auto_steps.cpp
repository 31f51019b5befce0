#include "process/auto_steps.h"

namespace tolvarex::app {

const std::array<AutoStepRow, 6>& AutoStepTable() {
  static const std::array<AutoStepRow, 6> table{{
      {AutoStep::WholeChipErase, 0x01, 1206, "WholeChip Erase", "整片擦除"},
      {AutoStep::Erase, 0x20, 1207, "Erase", "擦除"},
      {AutoStep::BlankCheck, 0x02, 1208, "Blank Check", "空检测"},
      {AutoStep::Program, 0x04, 1209, "Program", "编程"},
      {AutoStep::Verify, 0x08, 1210, "Verify", "校验"},
      {AutoStep::WriteOptions, 0x10, 1211, "Write Options", "写选项"},
  }};
  return table;
}

}  // namespace tolvarex::app
