#pragma once
// tolvarex gang: one job on several writers at once, each in a child process of this same
// program, so a writer that hangs or a child that crashes never stops the others.
#include <cstdint>
#include <string>
#include <vector>

namespace tolvarex::cli {

// One writer of the run: "sim:STATEFILE" (a virtual writer kept in that file), "usb:SERIAL"
// (the USB writer with that serial number) or "path:DEVICE" (the one at that device path).
struct GangWriter {
  enum class Kind { Sim, UsbSerial, UsbPath } kind;
  std::string value;
  std::string faults;  // virtual writer only: its fault plan text
  [[nodiscard]] std::string Label() const;
};

struct GangJob {
  std::vector<GangWriter> writers;
  std::vector<std::string> childArgs;  // the subcommand and its arguments, after the globals
  std::vector<std::string> globals;    // global options every child gets (--part, --record...)
  uint32_t simLatencyMs = 0;
  uint32_t timeoutSeconds = 600;
  bool json = false;
  bool tty = false;
};

// Parses one writer spec; false for anything else.
bool ParseGangWriter(const std::string& spec, GangWriter& out);

// What --help says of gang in this build.
extern const char* const kGangHelp;

// Runs the children and shows them; returns 0 when every writer passed, else the exit status
// of the first writer that did not (1 when it crashed or was stopped).
int RunGang(const GangJob& job);

}  // namespace tolvarex::cli
