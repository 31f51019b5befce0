#pragma once
// Every command of tolvarex. main.cpp adds them in the order --help lists them.
#include <memory>

#include "command.h"

namespace tolvarex::cli {

struct Operation;

[[nodiscard]] std::unique_ptr<Command> MakeInfoCommand();
// check-id, erase, blank-check, whole-chip-erase: one operation on the chip, no image.
[[nodiscard]] std::unique_ptr<Command> MakeChipCommand(const Operation& op);
[[nodiscard]] std::unique_ptr<Command> MakeProgramCommand();
[[nodiscard]] std::unique_ptr<Command> MakeVerifyCommand();
[[nodiscard]] std::unique_ptr<Command> MakeListCommand();
[[nodiscard]] std::unique_ptr<Command> MakeGangCommand();
[[nodiscard]] std::unique_ptr<Command> MakeReadOptionsCommand();
[[nodiscard]] std::unique_ptr<Command> MakeWriteOptionsCommand();
[[nodiscard]] std::unique_ptr<Command> MakeDumpCommand();
// Under "offline".
[[nodiscard]] std::unique_ptr<Command> MakeOfflineDownloadCommand();
[[nodiscard]] std::unique_ptr<Command> MakeOfflineInfoCommand();
[[nodiscard]] std::unique_ptr<Command> MakeAutoCommand();
// Under "project".
[[nodiscard]] std::unique_ptr<Command> MakeProjectSaveCommand();
[[nodiscard]] std::unique_ptr<Command> MakeProjectShowCommand();
[[nodiscard]] std::unique_ptr<Command> MakeProjectLoadCommand();
[[nodiscard]] std::unique_ptr<Command> MakeLogCommand();
[[nodiscard]] std::unique_ptr<Command> MakeServeCommand();
// Under "line".
[[nodiscard]] std::unique_ptr<Command> MakeLineInitCommand();
[[nodiscard]] std::unique_ptr<Command> MakeLineReleaseCommand();
[[nodiscard]] std::unique_ptr<Command> MakeLineReleasesCommand();
[[nodiscard]] std::unique_ptr<Command> MakeLineSyncCommand();
[[nodiscard]] std::unique_ptr<Command> MakeLineNewSeriesCommand();
[[nodiscard]] std::unique_ptr<Command> MakeLineReturnLeaseCommand();

}  // namespace tolvarex::cli
