#pragma once
// The chip operations of the commands: the name an event and a step list use, the window's
// name for the log line and the production record, and the export that does the work.
#include <cstdint>
#include <string>
#include <vector>

#include "front/auto_steps.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::cli {

struct Operation {
  const char* op;
  const char* name;
  int32_t (*fn)(WriterContext*);
  bool longRunning;
  bool withImage;  // the record's image goes to the chip or comes from it
};

inline constexpr Operation kCheckId{"check-id", "Check ID", CheckID, false, false};
inline constexpr Operation kErase{"erase", "Erase", Erase, false, false};
inline constexpr Operation kBlankCheck{"blank-check", "Blank Check", BlankCheck, true, false};
inline constexpr Operation kProgram{"program", "Program", Program, true, true};
inline constexpr Operation kVerify{"verify", "Verify", Verify, true, true};
inline constexpr Operation kWriteOptions{"write-options", "Write Options", WriteOptions, false,
                                         false};
inline constexpr Operation kReadOptions{"read-options", "Read Options", ReadOptions, false, false};
inline constexpr Operation kWholeChipErase{"whole-chip-erase", "WholeChip Erase", WholeChipErase,
                                           false, false};
inline constexpr Operation kDump{"dump", "Dump Target", DumpTarget, true, true};
inline constexpr Operation kOffLine{"offline-download", "Off-Line Mode", OffLineMode, true, true};
inline constexpr Operation kReadInfo{"offline-info", "Read Info", ReadOffLineModeInfo, false,
                                     false};

// The operation an Auto step runs.
[[nodiscard]] constexpr const Operation& OperationOf(front::AutoStep step) {
  switch (step) {
    case front::AutoStep::WholeChipErase:
      return kWholeChipErase;
    case front::AutoStep::Erase:
      return kErase;
    case front::AutoStep::BlankCheck:
      return kBlankCheck;
    case front::AutoStep::Program:
      return kProgram;
    case front::AutoStep::Verify:
      return kVerify;
    case front::AutoStep::WriteOptions:
      break;
  }
  return kWriteOptions;
}

// The AutoSteps bits of --steps lists ("program,verify", repeatable), by the steps' operation
// names; a usage error for any other name.
[[nodiscard]] uint8_t ParseSteps(const std::vector<std::string>& lists);

}  // namespace tolvarex::cli
