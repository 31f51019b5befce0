// Both firmware updates through the USB backend and the hidapi stand-in, built with images that
// carry no stand-in tag, as a build with the vendor's images is: they go to a real writer.
#include <gtest/gtest.h>

#include <vector>

#include "backend_cases.h"
#include "hidapi_backend_fixture.h"
#include "hidapi_double.h"
#include "host/embedded_data.h"
#include "host_answers.h"
#include "link/hid.h"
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

// A writer chosen by serial number or by path leaves its node for the update: the boot loader
// is the device that appeared, and the writer comes back at yet another node, where it is found
// by its serial number (or, without one, as the writer that appeared) and stays chosen there.
TEST_P(HidapiBackend, ChosenWriterIsFollowedAcrossTheUpdateToItsNewNode) {
  struct Case {
    const char* what;
    const char* serial;  // the writer's
    bool byPath;
  } const cases[] = {{"by serial", "TVX-0042", false},
                     {"by path, with a serial", "TVX-0042", true},
                     {"by path, no serial", "", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hd::Attach(writer, GetParam());
    hd::RenumberOnRestart(true);
    writer.Replug();
    writer.SetIdentity("sim:writer", c.serial);
    writer.SetFirmware({.version = 0x80030000, .subVersion = kSubControllerVersion});
    writer.SetUpdateFirmware({});
    const std::vector<HidDeviceInfo> before = bus.Enumerate(kWriterVendorId);
    ASSERT_EQ(before.size(), 1u);
    link.Select(c.byPath ? before[0].path : "", c.byPath ? "" : c.serial);

    HostAnswers host(true);
    ASSERT_EQ(OpenSession(link, part, false, false), SessionOutcome::Ok);
    EXPECT_EQ(writer.Firmware().version, kWriterFirmwareVersion);
    EXPECT_EQ(host.questions.size(), 1u);
    EXPECT_TRUE(CloseSession(link, false));
    const std::vector<HidDeviceInfo> after = bus.Enumerate(kWriterVendorId);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0].path, before[0].path) << "the writer came back at another node";
    // The next session finds the writer where it is now.
    ASSERT_EQ(OpenSession(link, part, false, false), SessionOutcome::Ok);
    EXPECT_TRUE(CloseSession(link, false));
    EXPECT_EQ(writer.HandlesOpened(), writer.HandlesClosed());
  }
}

INSTANTIATE_TEST_SUITE_P(Platforms, HidapiBackend,
                         ::testing::Values(hd::Platform::Hidraw, hd::Platform::Libusb),
                         PlatformName);

}  // namespace
}  // namespace tolvarex::link
