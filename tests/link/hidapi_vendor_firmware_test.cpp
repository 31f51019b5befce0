// Both firmware updates through the USB backend and the hidapi stand-in, built with images that
// carry no stand-in tag, as a build with the vendor's images is: they go to a real writer.
#include <gtest/gtest.h>

#include "backend_cases.h"
#include "hidapi_backend_fixture.h"
#include "hidapi_double.h"
#include "host/embedded_data.h"
#include "host_answers.h"
#include "link/protocol.h"
#include "link/session.h"
#include "sim/virtual_writer.h"

namespace tolvarex::link {
namespace {

namespace hd = testing::hidapi_double;
using testing::HostAnswers;

TEST_P(HidapiBackend, BothFirmwareUpdatesThroughTheBootLoaderNodeAndTheRelay) {
  ASSERT_FALSE(host::IsStandIn("FWCODE", 3000));
  ASSERT_FALSE(host::IsStandIn("FWCODE", 3009));
  backend_cases::BothFirmwareUpdates(link, writer, part);
  // The boot loader's sum comes in a feature report of its own length, not the writer's.
  size_t bootReads = 0;
  for (const sim::TrafficEntry& e : writer.Traffic()) {
    if (e.kind != sim::TrafficEntry::Kind::FeatureIn || e.productId != kBootLoaderProductId) {
      continue;
    }
    ++bootReads;
    EXPECT_EQ(e.bufferSize, 65u);
  }
  EXPECT_EQ(bootReads, 1u);
}

TEST_P(HidapiBackend, BootLoaderSumThatDiffersFailsTheUpdateWithTheMessage) {
  HostAnswers host(true);
  writer.SetFirmware({.version = 0x80030000});
  sim::FaultPlan p;
  p.bootLoaderSumMismatch = true;
  writer.SetFaultPlan(p);
  EXPECT_EQ(OpenSession(link, part, true, false), SessionOutcome::UpdateFailed);
  EXPECT_EQ(host.errors.size(), 1u);
  CloseSession(link, false);
  EXPECT_EQ(writer.HandlesOpened(), writer.HandlesClosed());
}

INSTANTIATE_TEST_SUITE_P(Platforms, HidapiBackend,
                         ::testing::Values(hd::Platform::Hidraw, hd::Platform::Libusb),
                         PlatformName);

}  // namespace
}  // namespace tolvarex::link
