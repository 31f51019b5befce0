#pragma once
// A virtual writer behind the library's exports for as long as one of these lives: the one
// place the program's tests and benchmarks reach into the library's choice of bus.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "backends/process_link.h"
#include "link/clock.h"
#include "link/protocol.h"
#include "sim/virtual_writer.h"

namespace tolvarex::testing {

class VirtualWriterLink {
 public:
  // Virtual time: the library's waits cost nothing.
  VirtualWriterLink() : VirtualWriterLink(std::make_unique<link::FakeClock>()) {}
  // Real time with the given latency per report, as on USB, so a progress bar has time to move.
  explicit VirtualWriterLink(uint32_t reportLatencyMs) : VirtualWriterLink(nullptr) {
    writer_.SetLatencyMs(reportLatencyMs);
  }
  // Every report the library sent must have been one a real writer takes; a test or benchmark
  // that made the library send another one fails here, naming it.
  ~VirtualWriterLink() {
    const auto violations = writer_.Violations();
    if (violations.empty()) return;
    for (const auto& v : violations)
      std::fprintf(stderr, "virtual writer refused: %s\n", v.c_str());
    std::abort();
  }
  VirtualWriterLink(const VirtualWriterLink&) = delete;
  VirtualWriterLink& operator=(const VirtualWriterLink&) = delete;

  [[nodiscard]] sim::VirtualWriter& Writer() { return writer_; }

 private:
  explicit VirtualWriterLink(std::unique_ptr<link::FakeClock> fake)
      : fake_(std::move(fake)),
        clock_(fake_ ? static_cast<link::Clock&>(*fake_) : link::SystemClock()),
        writer_(clock_, link::kWriterVendorId),
        link_(writer_, clock_) {
    // Modelled work only where time is virtual, so real-time tests stay as fast as they were.
    if (fake_) writer_.SetTiming(sim::TimingModel::FullSpeed());
  }

  std::unique_ptr<link::FakeClock> fake_;
  link::Clock& clock_;
  sim::VirtualWriter writer_;
  backends::ScopedLinkOverride link_;
};

}  // namespace tolvarex::testing
