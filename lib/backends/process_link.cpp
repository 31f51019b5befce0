#include "backends/process_link.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "backends/lock_file_claims.h"
#include "base/calendar.h"
#include "base/wide_text.h"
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
    // A child process under test gets its firmware and faults as text. A text that does not
    // parse refuses the writer: a misspelt fault would otherwise pass a run that tested nothing.
    if (const char* f = std::getenv("TOLVAREX_SIM_FIRMWARE"); f != nullptr) {
      if (const auto firmware = sim::ParseFirmwareText(f)) {
        virtualWriter.SetFirmware(*firmware);
      } else {
        virtualWriter.RefuseUse(std::string("TOLVAREX_SIM_FIRMWARE \"") + f +
                                "\" is not VERSION[:SUB[:CORE]] in hexadecimal");
      }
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
      std::string bad;
      if (const auto plan = sim::ParseFaultPlan(f, &bad)) {
        virtualWriter.SetFaultPlan(*plan);
      } else {
        virtualWriter.RefuseUse("TOLVAREX_SIM_FAULTS: \"" + bad +
                                "\" is no fault of the virtual writer, or its value is malformed");
      }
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
// real writer can be sent in. A file that does not open leaves the link untraced, and says so;
// so does one that cannot be written later (a full disk), once. The name is the operator's own
// choice for the operator's own file, opened for appending only.
link::HidBus& MaybeTraced(link::HidBus& bus) {
  const char* path = std::getenv("TOLVAREX_TRACE");
  if (path == nullptr || path[0] == '\0') return bus;
  // Opening a FIFO would wait for its reader for ever, a device would take the lines away.
  std::error_code ec;
  const auto kind = std::filesystem::status(base::PathFromUtf8(path), ec).type();
  if (!ec && kind != std::filesystem::file_type::regular) {
    std::fprintf(stderr, "Tolvarex: the trace file %s is not a regular file; not traced\n", path);
    return bus;
  }
  static std::ofstream file(base::PathFromUtf8(path), std::ios::app);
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
  static const std::string tracePath = path;
  static link::TracingBus traced(bus, link::SystemClock(), file, [] {
    std::fprintf(stderr,
                 "Tolvarex: writing the trace file %s failed (a full disk?); it ends there\n",
                 tracePath.c_str());
  });
  return traced;
}

}  // namespace

link::WriterLink& ProcessLink() {
  if (g_override != nullptr) return *g_override;
  static LockFileClaims claims(WriterLockFolder());
  static link::WriterLink processLink(MaybeTraced(ChooseBus()), link::SystemClock(),
                                      WriterVendorId());
  static const bool claiming = [] {
    processLink.SetClaims(&claims);
    return true;
  }();
  (void)claiming;
  return processLink;
}

ScopedLinkOverride::ScopedLinkOverride(link::HidBus& bus, link::Clock& clock, uint16_t vendorId)
    : link_(bus, clock, vendorId), previous_(g_override) {
  g_override = &link_;
}

ScopedLinkOverride::~ScopedLinkOverride() { g_override = previous_; }

}  // namespace tolvarex::backends
