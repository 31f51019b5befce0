#pragma once
// tolvarex gang: one job on several writers at once, each in a child process of this same
// program, so a writer that hangs or a child that crashes never stops the others.
#include <cstdint>
#include <optional>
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
  std::vector<std::string> childArgs;     // the subcommand and its arguments, after the globals
  std::vector<std::string> globals;       // global options every child gets (--part, --record...)
  std::optional<std::string> recordPath;  // the production record every writer appends to
  std::string station;                    // as the children name it ("" for the host name)
  std::string operatorName;               // who runs the station, "" for none
  std::optional<std::string> line;        // the line server the rows also go to
  std::string part;                       // --part, "" for the catalogue's first
  std::string imageName;                  // FILE's name, for program and verify
  std::string releaseName;                // --release instead of FILE
  uint32_t simLatencyMs = 0;
  uint32_t timeoutSeconds = 600;
  bool json = false;
  bool tty = false;
};

// Parses one writer spec; false for anything else.
bool ParseGangWriter(const std::string& spec, GangWriter& out);

// A chip whose writer's process ended during an operation without its result: the gang keeps
// the row the process could not, with the operation under way, its serial number if one was
// taken and not settled, a crashed code carrying exitStatus, and the time since the operation
// began. False (with error) when the row could not be added.
bool RecordCrashedChip(const GangJob& job, const GangWriter& writer, const std::string& operation,
                       std::optional<uint32_t> serialNumber, int exitStatus, int64_t ms,
                       std::string* error);

// What --help says of gang in this build.
extern const char* const kGangHelp;

// Runs the children and shows them; returns 0 when every writer passed, else the exit status
// of the first writer that did not (1 when it crashed or was stopped).
int RunGang(const GangJob& job);

}  // namespace tolvarex::cli
