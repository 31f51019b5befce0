#include "backends/process_link.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string_view>

#include "base/calendar.h"
#include "link/protocol.h"
#include "link/tracing_bus.h"
#include "sim/fault_plan_text.h"
#include "sim/virtual_writer.h"
#include "usb_bus.h"

namespace tolvarex::backends {
namespace {

using link::kWriterVendorId;

link::WriterLink* g_override = nullptr;

link::HidBus& ChooseBus() {
  const char* writer = std::getenv("TOLVAREX_WRITER");
  if (writer != nullptr && std::string_view(writer) == "sim") {
    static sim::VirtualWriter virtualWriter(link::SystemClock(), WriterVendorId());
    const char* stateFile = std::getenv("TOLVAREX_SIM_STATE");
    if (stateFile != nullptr && stateFile[0] != '\0') virtualWriter.UseStateFile(stateFile);
    // A child process under test gets its firmware and faults as text; a bad text is ignored.
    if (const char* f = std::getenv("TOLVAREX_SIM_FIRMWARE"); f != nullptr) {
      if (const auto firmware = sim::ParseFirmwareText(f)) virtualWriter.SetFirmware(*firmware);
    }
    // Who this one writer poses as among several, and how slowly it answers.
    const char* path = std::getenv("TOLVAREX_SIM_PATH");
    const char* serial = std::getenv("TOLVAREX_SIM_SERIAL");
    if (path != nullptr || serial != nullptr) {
      virtualWriter.SetIdentity(path != nullptr ? path : "", serial != nullptr ? serial : "");
    }
    if (const char* ms = std::getenv("TOLVAREX_SIM_LATENCY_MS"); ms != nullptr) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(ms, &end, 10);
      if (end != ms && *end == '\0' && value <= 1000) {
        virtualWriter.SetLatencyMs(static_cast<uint32_t>(value));
      }
    }
    if (const char* f = std::getenv("TOLVAREX_SIM_FAULTS"); f != nullptr) {
      if (const auto plan = sim::ParseFaultPlan(f)) virtualWriter.SetFaultPlan(*plan);
    }
    return virtualWriter;
  }
  return UsbBus();
}

}  // namespace

std::optional<uint16_t> ParseVendorId(const char* text) {
  if (text == nullptr) return std::nullopt;
  std::string_view digits(text);
  if (digits.starts_with("0x") || digits.starts_with("0X")) digits.remove_prefix(2);
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  uint32_t value = 0;
  for (const char c : digits) {
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  if (value == 0) return std::nullopt;
  return static_cast<uint16_t>(value);
}

uint16_t WriterVendorId() {
  static const uint16_t id =
      ParseVendorId(std::getenv("TOLVAREX_WRITER_VID")).value_or(kWriterVendorId);
  return id;
}

namespace {

// TOLVAREX_TRACE=FILE: every report of the process appended to FILE, so that a failure on a
// real writer can be sent in. A file that does not open leaves the link untraced, and says so.
// The name is the operator's own choice for the operator's own file, opened for appending only.
link::HidBus& MaybeTraced(link::HidBus& bus) {
  const char* path = std::getenv("TOLVAREX_TRACE");
  if (path == nullptr || path[0] == '\0') return bus;
  static std::ofstream file(path, std::ios::app);
  if (!file) {
    std::fprintf(stderr, "Tolvarex: cannot write the trace file %s\n", path);
    return bus;
  }
  const std::tm local = base::LocalCalendar(std::time(nullptr));
  char when[32] = "";
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  file << "# Tolvarex trace of process " << ::getpid() << ", "
       << (bus.IsVirtual() ? "virtual writer" : "writer on USB") << ", vendor number 0x" << std::hex
       << WriterVendorId() << std::dec << ", started " << when << "; times in ms since then\n"
       << std::flush;
  static link::TracingBus traced(bus, link::SystemClock(), file);
  return traced;
}

}  // namespace

link::WriterLink& ProcessLink() {
  if (g_override != nullptr) return *g_override;
  static link::WriterLink processLink(MaybeTraced(ChooseBus()), link::SystemClock(),
                                      WriterVendorId());
  return processLink;
}

ScopedLinkOverride::ScopedLinkOverride(link::HidBus& bus, link::Clock& clock, uint16_t vendorId)
    : link_(bus, clock, vendorId), previous_(g_override) {
  g_override = &link_;
}

ScopedLinkOverride::~ScopedLinkOverride() { g_override = previous_; }

}  // namespace tolvarex::backends
