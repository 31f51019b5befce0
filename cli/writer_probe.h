#pragma once
// The writers present and which firmware each runs, for info and list.
#include <cstdint>
#include <string>
#include <vector>

#include "tolvarex/tolvarex.h"

namespace tolvarex::cli {

struct Globals;

// The library's version as "major.minor.build.revision".
[[nodiscard]] std::string LibraryVersion();

struct FirmwareProbe {
  int32_t code;  // the session's result; 0 when none was opened
  bool answers;
  std::string writer;    // whether the writer answers, or why not
  std::string firmware;  // which firmware it runs
};

// No export reports the writer's firmware version. A writer-only session opens only on the
// firmware this library carries and offers the update when the writer runs another one, so the
// session's outcome tells which firmware the writer has. Runs on the writer selected now.
[[nodiscard]] FirmwareProbe ProbeFirmware(uint16_t productId);

// The writers present now; keeps the selection the command line made.
[[nodiscard]] std::vector<TolvarexWriterInfo> PresentWriters(const Globals& g);

// Whether row is the writer --writer-path and --writer-serial select (any, without them).
[[nodiscard]] bool Selected(const Globals& g, const TolvarexWriterInfo& row);

}  // namespace tolvarex::cli
