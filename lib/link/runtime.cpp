/*
 * ProcessLink hands out one process-wide WriterLink, built on first use over a bus picked from the
 * environment: the virtual writer when TOLVAREX_WRITER is "sim", with an optional state file, and
 * otherwise the hidapi bus. ScopedLinkOverride points ProcessLink at its own link while it lives,
 * then restores the previous one, so overrides nest.
 */
#include "link/runtime.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include "link/hidapi_bus.h"
#include "sim/virtual_writer.h"

namespace tolvarex::link {
namespace {

WriterLink* g_override = nullptr;

HidBus& ChooseBus() {
  const char* writer = std::getenv("TOLVAREX_WRITER");
  if (writer != nullptr && std::string_view(writer) == "sim") {
    static sim::VirtualWriter virtualWriter(SystemClock(), kWriterVendorId);
    const char* stateFile = std::getenv("TOLVAREX_SIM_STATE");
    if (stateFile != nullptr && stateFile[0] != '\0') virtualWriter.UseStateFile(stateFile);
    return virtualWriter;
  }
  static HidapiBus usb;
  return usb;
}

}  // namespace

WriterLink& ProcessLink() {
  if (g_override != nullptr) return *g_override;
  // ChooseBus runs only when this static is first built, on a call made with no override active.
  static WriterLink link(ChooseBus(), SystemClock(), kWriterVendorId);
  return link;
}

ScopedLinkOverride::ScopedLinkOverride(HidBus& bus, Clock& clock)
    : link_(bus, clock, kWriterVendorId), previous_(g_override) {
  g_override = &link_;
}

ScopedLinkOverride::~ScopedLinkOverride() { g_override = previous_; }

}  // namespace tolvarex::link
