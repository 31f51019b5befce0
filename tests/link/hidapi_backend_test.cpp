// The USB backend (hidapi_bus.cpp, hid_descriptor.cpp) unchanged, over a stand-in of the hidapi
// C API that forwards to the strict virtual writer: whole operations, the refusal of stand-in
// firmware and the fault rows go through the same calls a real writer gets. The firmware updates
// themselves run with the vendor's images in hidapi_vendor_firmware_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backend_cases.h"
#include "core/catalogue.h"
#include "hidapi_backend_fixture.h"
#include "hidapi_double.h"
#include "host/embedded_data.h"
#include "host_answers.h"
#include "link/exchange.h"
#include "link/hidapi_bus.h"
#include "link/protocol.h"
#include "link/session.h"
#include "link/writer_link.h"
#include "sim/virtual_writer.h"

namespace tolvarex::link {
namespace {

namespace cmd = link::cmd;
namespace hd = testing::hidapi_double;
using sim::FaultPlan;
using sim::VirtualWriter;
using testing::HostAnswers;

// The shared case returns the least number of reports it needs, and the number of hidapi calls the
// double counted must not fall below it.
TEST_P(HidapiBackend, ProgramAndVerifyOf64KiB) {
  EXPECT_GE(hd::Calls(), backend_cases::ProgramAndVerifyOf64KiB(link, writer, part));
}

// The double is a real writer as far as the library can tell; this build carries stand-ins.
TEST_P(HidapiBackend, StandInFirmwareIsRefusedBeforeAnyReportOfTheUpdate) {
  // The refusal under test depends on host::IsStandIn holding for both images named here; the
  // ASSERTs stop the test when it does not.
  ASSERT_TRUE(host::IsStandIn("FWCODE", 3000));
  ASSERT_TRUE(host::IsStandIn("FWCODE", 3009));
  struct Case {
    sim::FirmwareInfo firmware;
    const char* reason;
  };
  const Case cases[] = {
      {{.version = 0x80030000}, "the writer's firmware is 0x80030000 where 0x80040000 is needed"},
      {{.coreSupport = 5},
       "the writer's firmware does not support the Cortex-M0+ core (core byte 5)"},
      {{.subVersion = 0x0101}, "the sub-controller's firmware is 0x0101 where 0x0104 is needed"},
  };
  // Each case moves one firmware field away from what is needed, and ClearTraffic empties the log
  // so the checks see only this session.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    writer.SetFirmware(c.firmware);
    writer.ClearTraffic();
    HostAnswers host(true);
    EXPECT_EQ(OpenSession(link, part, true, false), SessionOutcome::StandInFirmware);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(link.FailureText(), std::string(c.reason) +
                                      ", but this library carries stand-in firmware, which is "
                                      "never sent to a real writer; build it with "
                                      "TOLVAREX_DATA_DIR naming the folder of the writer "
                                      "vendor's images");
    // The host must get no question at all; host.questions stays empty only if the session never
    // reaches an update.
    EXPECT_TRUE(host.questions.empty()) << "a question whose Yes cannot be carried out";
    // The firmware query and its reply, and nothing after them.
    const auto traffic = writer.Traffic();
    ASSERT_EQ(traffic.size(), 2u);
    EXPECT_EQ(traffic[0].command, cmd::QueryFirmware::kKey);
    EXPECT_EQ(traffic[1].kind, sim::TrafficEntry::Kind::FeatureIn);
    // Version and sub-version are unchanged, so no update reached the writer.
    EXPECT_EQ(writer.Firmware().version, c.firmware.version);
    EXPECT_EQ(writer.Firmware().subVersion, c.firmware.subVersion);
    // Every handle the refused session opened has been closed again.
    EXPECT_EQ(writer.HandlesOpened(), writer.HandlesClosed());
  }
}

// The common rows plus two this backend adds: a node that refuses to open, and a short feature
// read of the firmware reply.
TEST_P(HidapiBackend, FaultRows) {
  std::vector<backend_cases::SessionFault> cases = backend_cases::CommonSessionFaults();
  cases.push_back({"node refuses the open", [](VirtualWriter&) { hd::RefuseOpens(true); }, false,
                   SessionOutcome::WriterNotFound});
  cases.push_back({"firmware reply short",
                   backend_cases::Plan([](FaultPlan& p) { p.shortFeatureRead = 1; }), false,
                   SessionOutcome::ReadFailed});
  for (const backend_cases::SessionFault& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row gets a fresh writer attached in the fixture's place and its own WriterLink, so one
    // fault cannot carry into the next; the final Attach restores the fixture's writer for its
    // TearDown and destructor.
    VirtualWriter fresh(clock, kWriterVendorId);
    hd::Attach(fresh, GetParam());
    c.arrange(fresh);
    HostAnswers host(c.answerYes);
    WriterLink own(bus, clock, kWriterVendorId);
    EXPECT_EQ(OpenSession(own, part, true, false), c.outcome);
    // Closed whatever the outcome, so the handle counts can balance.
    CloseSession(own, false);
    EXPECT_EQ(fresh.HandlesOpened(), fresh.HandlesClosed());
    EXPECT_EQ(fresh.Violations(), std::vector<std::string>{});
    hd::Detach();
  }
  hd::Attach(writer, GetParam());
}

TEST_P(HidapiBackend, LateReplyDoesNotAnswerTheNextCommand) {
  backend_cases::LateReplyDoesNotAnswerTheNextCommand(link, writer, part);
}

// Every TEST_P of this suite, also those defined below, runs once per platform, named hidraw and
// libusb.
INSTANTIATE_TEST_SUITE_P(Platforms, HidapiBackend,
                         ::testing::Values(hd::Platform::Hidraw, hd::Platform::Libusb),
                         PlatformName);

TEST_P(HidapiBackend, InterruptedReadsAreTakenUpAgainWithinTheLimit) {
  HostAnswers host(false);
  ASSERT_EQ(OpenSession(link, part, true, false), SessionOutcome::Ok);
  // The drain before the packet meets the first signal, the status wait the others.
  hd::InterruptReads(4);
  // With four interruptions queued, the erase must still be answered and all four must have been
  // used.
  const Reply erased = Exchange(link, cmd::ErasePages{256});
  EXPECT_TRUE(erased.Answered()) << "a signal is no time-out";
  EXPECT_EQ(hd::InterruptedReads(), 4u);

  // Signals without end: the wait still ends, as a time-out, when its limit has passed.
  hd::InterruptReads(UINT32_MAX);
  const auto start = std::chrono::steady_clock::now();
  // The wait, measured with steady_clock, must last at least its 30 ms, and more than five
  // interruptions show it kept reading until then.
  EXPECT_FALSE(link.ReadStatus(30).has_value());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_GT(hd::InterruptedReads(), 5u);
  // Interruptions are switched off before CloseSession so its own reads go through.
  hd::InterruptReads(0);
  EXPECT_TRUE(CloseSession(link, true));
}

TEST_P(HidapiBackend, AFailedCallKeepsHidapisReason) {
  HostAnswers host(false);
  ASSERT_EQ(OpenSession(link, part, true, false), SessionOutcome::Ok);
  // After Unplug the next report write fails, and the failure text must carry the double's reason
  // after the link's own phrase.
  writer.Unplug();
  EXPECT_EQ(Exchange(link, cmd::ErasePages{256}).result, ReplyResult::NotSent);
  EXPECT_EQ(link.FailureText(),
            "a command report was not written: the writer is no longer on the bus");
  link.CloseLink();
}

TEST_P(HidapiBackend, AnUnopenableNodeIsNamedWithItsReason) {
  // With opens refused, Discover fails and the report names the node in the platform's form with
  // hidapi's reason and the advice; once opens are allowed, discovery succeeds and the report is
  // empty.
  hd::RefuseOpens(true);
  EXPECT_FALSE(link.Discover(kWriterProductId));
  const std::string node = GetParam() == hd::Platform::Hidraw ? "/dev/hidraw3" : "1-2:1.0";
  EXPECT_EQ(link.DiscoveryReport(), "found at " + node +
                                        " but could not open it: permission denied \u2014 "
                                        "install the udev rule");
  hd::RefuseOpens(false);
  EXPECT_TRUE(link.Discover(kWriterProductId));
  EXPECT_EQ(link.DiscoveryReport(), "");
  link.CloseLink();
}

// Outside the fixture: the hidraw convention gives one node under /dev/hidraw with a
// report_descriptor file under the double's sysfs root, and the opened device reports 65, as the
// descriptor tests expect for 64-byte unnumbered input reports.
TEST(HidapiDouble, PublishesTheDescriptorTheBackendReads) {
  FakeClock clock;
  VirtualWriter writer(clock, kWriterVendorId);
  hd::Attach(writer, hd::Platform::Hidraw);
  HidapiBus bus;
  const auto found = bus.Enumerate(kWriterVendorId);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].path.starts_with("/dev/hidraw"));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(hd::SysfsRoot()) /
                                      std::filesystem::path(found[0].path).filename() /
                                      "device/report_descriptor"));
  const auto device = bus.Open(found[0]);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->InputReportLength(), 65);
  hd::Detach();
}

}  // namespace
}  // namespace tolvarex::link
