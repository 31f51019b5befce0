// The USB backend (hidapi_bus.cpp, hid_descriptor.cpp) unchanged, over a stand-in of the hidapi
// C API that forwards to the strict virtual writer: whole operations, both firmware updates and
// the fault rows go through the same calls a real writer gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "hidapi_double.h"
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

class HidapiBackend : public ::testing::TestWithParam<hd::Platform> {
 protected:
  HidapiBackend() {
    writer.SetTiming(sim::TimingModel::FullSpeed());
    hd::Attach(writer, GetParam());
  }
  ~HidapiBackend() override { hd::Detach(); }
  void TearDown() override { EXPECT_EQ(writer.Violations(), std::vector<std::string>{}); }

  const PartRow& part = PartRows()[0];
  FakeClock clock;
  VirtualWriter writer{clock, kWriterVendorId};
  HidapiBus bus;
  WriterLink link{bus, clock, kWriterVendorId};
};

TEST_P(HidapiBackend, ProgramAndVerifyOf64KiB) {
  HostAnswers host(false);
  std::vector<uint8_t> image(65536);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 31 + (i >> 8));

  ASSERT_EQ(OpenSession(link, part, true, false), SessionOutcome::Ok);
  const Reply erased = Exchange(link, cmd::ErasePages{256});
  ASSERT_TRUE(erased.Answered());
  EXPECT_EQ(erased.status, 0);
  uint16_t progress = 0;
  const Reply programmed = Exchange(link, cmd::ProgramFlash{image}, &progress);
  ASSERT_TRUE(programmed.Answered());
  EXPECT_EQ(programmed.status, 0);
  EXPECT_EQ(progress, 100);
  std::vector<uint8_t> back(image.size());
  ASSERT_EQ(Fetch(link, cmd::ReadFlash{65536}, back), ReadResult::Read);
  EXPECT_EQ(back, image);
  EXPECT_TRUE(CloseSession(link, true));
  EXPECT_EQ(writer.chip().flash, image);
  EXPECT_EQ(writer.HandlesOpened(), writer.HandlesClosed());
  // 512 program reports and 64 read-back reports at least went through the hidapi calls.
  EXPECT_GE(hd::Calls(), 512u + 64u);
}

TEST_P(HidapiBackend, BothFirmwareUpdatesThroughTheBootLoaderNodeAndTheRelay) {
  HostAnswers host(true);
  writer.SetFirmware({.version = 0x80030000, .subVersion = 0x0101, .coreSupport = 4});
  writer.SetUpdateFirmware({});
  ASSERT_EQ(OpenSession(link, part, false, false), SessionOutcome::Ok);
  EXPECT_EQ(host.questions.size(), 2u) << "main firmware, then sub-controller";
  EXPECT_EQ(writer.Firmware().version, kWriterFirmwareVersion);
  EXPECT_EQ(writer.Firmware().subVersion, kSubControllerVersion);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_TRUE(CloseSession(link, false));
}

TEST_P(HidapiBackend, FaultRows) {
  struct Case {
    const char* what;
    std::function<void(VirtualWriter&)> arrange;
    bool answerYes;
    SessionOutcome outcome;
  };
  const auto plan = [](auto set) {
    return [set](VirtualWriter& w) {
      FaultPlan p;
      set(p);
      w.SetFaultPlan(p);
    };
  };
  const Case cases[] = {
      {"no writer", plan([](FaultPlan& p) { p.noWriter = true; }), false,
       SessionOutcome::WriterNotFound},
      {"node refuses the open", [](VirtualWriter&) { hd::RefuseOpens(true); }, false,
       SessionOutcome::WriterNotFound},
      {"firmware query refused",
       plan([](FaultPlan& p) { p.refuseCommand = cmd::QueryFirmware::kKey; }), false,
       SessionOutcome::SendFailed},
      {"firmware reply short", plan([](FaultPlan& p) { p.shortFeatureRead = 1; }), false,
       SessionOutcome::ReadFailed},
      {"connect never answered",
       plan([](FaultPlan& p) { p.noStatusTo = cmd::ConnectTarget::kKey; }), false,
       SessionOutcome::ConnectFailed},
      {"connect answered with another token",
       plan([](FaultPlan& p) { p.wrongTokenOn = cmd::ConnectTarget::kKey; }), false,
       SessionOutcome::ConnectFailed},
      {"target locked", plan([](FaultPlan& p) { p.connectStatuses = {6}; }), false,
       SessionOutcome::TargetLocked},
      {"boot loader sum differs",
       [](VirtualWriter& w) {
         w.SetFirmware({.version = 0x80030000});
         FaultPlan p;
         p.bootLoaderSumMismatch = true;
         w.SetFaultPlan(p);
       },
       true, SessionOutcome::UpdateFailed},
      {"writer unplugged during the session",
       plan([](FaultPlan& p) { p.unplugAfterTransfers = 3; }), false,
       SessionOutcome::ConnectFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualWriter fresh(clock, kWriterVendorId);
    hd::Attach(fresh, GetParam());
    c.arrange(fresh);
    HostAnswers host(c.answerYes);
    WriterLink own(bus, clock, kWriterVendorId);
    EXPECT_EQ(OpenSession(own, part, true, false), c.outcome);
    CloseSession(own, false);
    EXPECT_EQ(fresh.HandlesOpened(), fresh.HandlesClosed());
    EXPECT_EQ(fresh.Violations(), std::vector<std::string>{});
    hd::Detach();
  }
  hd::Attach(writer, GetParam());
}

TEST_P(HidapiBackend, LateReplyDoesNotAnswerTheNextCommand) {
  HostAnswers host(false);
  ASSERT_EQ(OpenSession(link, part, true, false), SessionOutcome::Ok);
  FaultPlan p;
  p.lateReplyTo = sim::LateReply{cmd::ErasePages::kKey, 50};
  writer.SetFaultPlan(p);
  EXPECT_EQ(Exchange(link, cmd::ErasePages{256}).result, ReplyResult::TimedOut);
  writer.SetFaultPlan({});
  EXPECT_TRUE(CloseSession(link, true)) << "EndTarget got its own reply";
}

INSTANTIATE_TEST_SUITE_P(Platforms, HidapiBackend,
                         ::testing::Values(hd::Platform::Hidraw, hd::Platform::Libusb),
                         [](const auto& info) {
                           return info.param == hd::Platform::Hidraw ? std::string("hidraw")
                                                                     : std::string("libusb");
                         });

TEST_P(HidapiBackend, AnUnopenableNodeIsNamedWithItsReason) {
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
