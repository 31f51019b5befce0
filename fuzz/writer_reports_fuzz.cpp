// Any sequence of reports written to the virtual writer, strict or not, with feature and input
// reads between them: each is taken, refused or recorded as broken without a read outside it,
// and the boot loader the writer may turn into is served the same way.
//
// Input: a first byte (bit 0 set: not strict), then operations of two bytes and their data:
//   0, n, n bytes  a feature report written (fewer when the input ends first)
//   1, n           a feature read into 5 n bytes
//   2, n           an input read into n bytes, without a wait
// (the operation byte is taken modulo 3).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "link/clock.h"
#include "link/protocol.h"
#include "sim/virtual_writer.h"

namespace {

using namespace tolvarex;

std::unique_ptr<link::HidDevice> OpenWriter(sim::VirtualWriter& writer) {
  const auto found = writer.Enumerate(link::kWriterVendorId);
  return found.empty() ? nullptr : writer.Open(found.back());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  if (input.empty()) return 0;
  link::FakeClock clock;
  sim::VirtualWriter writer(clock, link::kWriterVendorId);
  writer.SetStrict((input.front() & 1) == 0);
  uint16_t product = writer.ProductId();
  auto device = OpenWriter(writer);
  for (auto rest = input.subspan(1); rest.size() >= 2 && device != nullptr;) {
    const unsigned op = rest.front() % 3;
    const size_t n = rest[1];
    rest = rest.subspan(2);
    if (op == 0) {
      const auto report = rest.first(std::min(n, rest.size()));
      (void)device->SendFeatureReport(report);
      rest = rest.subspan(report.size());
    } else if (op == 1) {
      std::vector<uint8_t> report(5 * n);
      (void)device->GetFeatureReport(report);
    } else {
      std::vector<uint8_t> report(n);
      (void)device->ReadInputReport(report, 0);
    }
    // An update restarts the writer as its boot loader, or back: the host opens it again.
    if (writer.ProductId() != product) {
      product = writer.ProductId();
      device.reset();
      clock.Advance(60000);
      device = OpenWriter(writer);
    }
  }
  return 0;
}
