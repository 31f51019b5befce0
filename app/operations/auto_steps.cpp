/*
 * Builds, on the first call, the window's six-row step table. Each row takes the step and mask
 * from the shared front::kAutoSteps row at the same index, adds a box id counted up from
 * ids::kAutoStepBox, and adds a caption text id.
 */
#include "auto_steps.h"

#include "control_ids.h"

namespace tolvarex::app {
namespace {

// Maps a step to its caption text; WriteOptions, and any value outside the listed cases, gets
// kWriteOptions.
TextId Caption(AutoStep step) {
  switch (step) {
    case AutoStep::WholeChipErase:
      return TextId::kWholeChipErase;
    case AutoStep::Erase:
      return TextId::kErase;
    case AutoStep::BlankCheck:
      return TextId::kBlankCheck;
    case AutoStep::Program:
      return TextId::kProgram;
    case AutoStep::Verify:
      return TextId::kVerify;
    case AutoStep::WriteOptions:
      break;
  }
  return TextId::kWriteOptions;
}

}  // namespace

const std::array<AutoStepRow, 6>& AutoStepTable() {
  // A function-local static, so the table is built once, and C++ initialises it safely even on
  // concurrent first calls.
  static const std::array<AutoStepRow, 6> table = [] {
    std::array<AutoStepRow, 6> rows{};
    // The dialog's boxes are numbered in the order the steps run.
    for (size_t i = 0; i < rows.size(); ++i) {
      const front::AutoStepRow& shared = front::kAutoSteps[i];
      // Row i gets box id kAutoStepBox + i; for example, the third row gets kAutoStepBox + 2.
      rows[i] = {shared.step, shared.mask, ids::kAutoStepBox + static_cast<int>(i),
                 Caption(shared.step)};
    }
    return rows;
  }();
  return table;
}

}  // namespace tolvarex::app
