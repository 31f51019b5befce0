#pragma once
// The process-wide writer link the exports use, and the choice of the bus behind it.
#include <cstdint>
#include <optional>

#include "link/clock.h"
#include "link/hid.h"
#include "link/protocol.h"
#include "link/writer_link.h"

namespace tolvarex::backends {

// The bus is chosen once, at first use: TOLVAREX_WRITER=sim gives one virtual writer for the
// life of the process, kept in the file named by TOLVAREX_SIM_STATE when that is set (loaded at
// first use, saved whenever a handle closes; a missing or damaged file starts a fresh writer).
// TOLVAREX_SIM_PATH and TOLVAREX_SIM_SERIAL name the path and USB serial number it enumerates
// under, TOLVAREX_SIM_LATENCY_MS (0..1000) delays each report. Anything else gives the writer
// on USB. Time is the system clock. Both answer to WriterVendorId(). TOLVAREX_TRACE=FILE
// appends every report sent and received to FILE (see link/tracing_bus.h); a FIFO or another
// file that is not regular is refused at once. A state file that is there but cannot be read, or
// a fault plan or firmware text that does not parse, refuses the virtual writer: every discovery
// fails with the reason. Each writer a session opens is claimed for the whole session in the
// user's state folder (lock_file_claims.h): a second process gets "writer in use by process N
// (name)"; the virtual writer is claimed by its state file, and not at all without one.
link::WriterLink& ProcessLink();

// The writer's vendor number: TOLVAREX_WRITER_VID (hexadecimal, "0x" optional) when it is set
// and valid, else the build's number.
[[nodiscard]] uint16_t WriterVendorId();
// nullopt unless text is 1 to 4 hexadecimal digits, optionally after "0x", and not 0.
[[nodiscard]] std::optional<uint16_t> ParseVendorId(const char* text);

// While one lives, ProcessLink() talks through the given bus and clock (tests), looking for
// writers of the given vendor number. Nests.
class ScopedLinkOverride {
 public:
  ScopedLinkOverride(link::HidBus& bus, link::Clock& clock,
                     uint16_t vendorId = link::kWriterVendorId);
  ~ScopedLinkOverride();
  ScopedLinkOverride(const ScopedLinkOverride&) = delete;
  ScopedLinkOverride& operator=(const ScopedLinkOverride&) = delete;

 private:
  link::WriterLink link_;
  link::WriterLink* previous_;
};

}  // namespace tolvarex::backends
