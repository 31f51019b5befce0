// The native Windows backend (win_hid_bus.cpp) unchanged, over a stand-in of the SetupAPI and
// HID class calls that forwards to the strict virtual writer: the same whole operations and
// fault rows as the hidapi backend, and what only the Windows stack asks for (attribute-only
// opens, feature buffers of the capabilities' length, cancelled overlapped reads).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backend_cases.h"
#include "core/catalogue.h"
#include "host_answers.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "link/session.h"
#include "link/win_hid_bus.h"
#include "link/writer_link.h"
#include "sim/virtual_writer.h"
#include "win_api_control.h"

namespace tolvarex::link {
namespace {

namespace cmd = link::cmd;
namespace wa = testing::win_api;
using sim::FaultPlan;
using sim::VirtualWriter;
using testing::HostAnswers;

constexpr uint32_t kNoError = 0;
constexpr uint32_t kSharingViolation = 32;

class WinHidBackend : public ::testing::Test {
 protected:
  WinHidBackend() {
    writer.SetTiming(sim::TimingModel::FullSpeed());
    wa::Attach(writer);
  }
  ~WinHidBackend() override { wa::Detach(); }
  void TearDown() override {
    link.CloseLink();
    EXPECT_EQ(writer.Violations(), std::vector<std::string>{});
    EXPECT_EQ(wa::Misuses(), std::vector<std::string>{});
    EXPECT_EQ(wa::LiveObjects(), 0u) << "a handle, device list or preparsed data was kept";
  }

  const PartRow& part = PartRows()[0];
  FakeClock clock;
  VirtualWriter writer{clock, kWriterVendorId};
  WinHidBus bus;
  WriterLink link{bus, clock, kWriterVendorId};
};

TEST_F(WinHidBackend, ProgramAndVerifyOf64KiB) {
  EXPECT_GE(wa::Calls(), backend_cases::ProgramAndVerifyOf64KiB(link, writer, part));
}

TEST_F(WinHidBackend, BothFirmwareUpdatesThroughTheBootLoaderInterfaceAndTheRelay) {
  backend_cases::BothFirmwareUpdates(link, writer, part);
}

TEST_F(WinHidBackend, FaultRows) {
  std::vector<backend_cases::SessionFault> cases = backend_cases::CommonSessionFaults();
  cases.push_back({"another program holds the writer",
                   [](VirtualWriter&) { wa::RefuseOpens(kSharingViolation); }, false,
                   SessionOutcome::WriterNotFound});
  cases.push_back({"boot loader sum differs",
                   [](VirtualWriter& w) {
                     w.SetFirmware({.version = 0x80030000});
                     FaultPlan p;
                     p.bootLoaderSumMismatch = true;
                     w.SetFaultPlan(p);
                   },
                   true, SessionOutcome::UpdateFailed});
  for (const backend_cases::SessionFault& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualWriter fresh(clock, kWriterVendorId);
    wa::Attach(fresh);
    c.arrange(fresh);
    HostAnswers host(c.answerYes);
    WriterLink own(bus, clock, kWriterVendorId);
    EXPECT_EQ(OpenSession(own, part, true, false), c.outcome);
    CloseSession(own, false);
    own.CloseLink();
    EXPECT_EQ(fresh.HandlesOpened(), fresh.HandlesClosed());
    EXPECT_EQ(fresh.Violations(), std::vector<std::string>{});
    EXPECT_EQ(wa::Misuses(), std::vector<std::string>{});
    EXPECT_EQ(wa::LiveObjects(), 0u);
  }
  wa::Attach(writer);
}

TEST_F(WinHidBackend, NoWriterIsNotFoundAndHoldsNothing) {
  FaultPlan p;
  p.noWriter = true;
  writer.SetFaultPlan(p);
  wa::AddOtherDevice(0x046D, 0xC31C);
  EXPECT_FALSE(link.Discover(kWriterProductId));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(wa::LiveObjects(), 0u);
  EXPECT_NE(link.DiscoveryReport().find("no HID device with vendor number"), std::string::npos);
}

// Other vendors' interfaces are only looked at; an interface of the writer's vendor with another
// product is opened, found wrong and closed; the writer stays open for overlapped I/O.
TEST_F(WinHidBackend, OpensOnlyTheWritersVendorForReadingAndWriting) {
  wa::AddOtherDevice(0x046D, 0xC31C);
  wa::AddOtherDevice(0x8087, 0x0A2B);
  writer.AddForeignDevice(0x0400);
  ASSERT_TRUE(link.Discover(kWriterProductId));
  EXPECT_TRUE(link.IsOpen());
  const std::vector<wa::OpenCall> opens = wa::Opens();
  std::vector<std::string> readWrite;
  for (const wa::OpenCall& o : opens) {
    if (!o.readWrite) continue;
    EXPECT_TRUE(o.overlapped) << o.path;
    readWrite.push_back(o.path.substr(0, o.path.find('#', 8)));
  }
  EXPECT_EQ(readWrite, (std::vector<std::string>{"\\\\?\\hid#vid_1209&pid_0400",
                                                 "\\\\?\\hid#vid_1209&pid_0326"}));
  EXPECT_EQ(wa::LiveObjects(), 1u) << "only the writer's handle";
  link.CloseLink();
  EXPECT_EQ(wa::LiveObjects(), 0u);
}

TEST_F(WinHidBackend, AnInterfaceThatDoesNotOpenIsNamedWithItsReason) {
  wa::RefuseOpens(kSharingViolation);
  EXPECT_FALSE(link.Discover(kWriterProductId));
  const std::string& report = link.DiscoveryReport();
  EXPECT_TRUE(report.starts_with("found at \\\\?\\hid#vid_1209&pid_0326#")) << report;
  EXPECT_TRUE(report.ends_with(" but could not open it: in use by another program")) << report;
  wa::RefuseOpens(kNoError);
  EXPECT_TRUE(link.Discover(kWriterProductId));
}

TEST_F(WinHidBackend, TheUsbSerialNumberSelectsTheWriter) {
  writer.SetIdentity("", "A1-0042");
  const std::vector<HidDeviceInfo> found = bus.Enumerate(kWriterVendorId);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].serial, "A1-0042");
  link.Select("", "B7-0001");
  EXPECT_FALSE(link.Discover(kWriterProductId));
  link.Select("", "A1-0042");
  EXPECT_TRUE(link.Discover(kWriterProductId));
}

// A reply that never comes: the wait ends at the limit, the read is cancelled and its end
// awaited before its buffer goes (the stand-in records any other order), and the next command
// gets its own answer.
TEST_F(WinHidBackend, AStatusThatNeverComesTimesOutAndTheReadIsCancelledFirst) {
  HostAnswers host(false);
  ASSERT_EQ(OpenSession(link, part, true, false), SessionOutcome::Ok);
  FaultPlan p;
  p.noStatusTo = cmd::ErasePages::kKey;
  writer.SetFaultPlan(p);
  const uint64_t before = clock.NowMs();
  EXPECT_EQ(Exchange(link, cmd::ErasePages{4}).result, ReplyResult::TimedOut);
  EXPECT_EQ(clock.NowMs() - before, cmd::ErasePages{4}.ReplyLimitMs());
  writer.SetFaultPlan({});
  EXPECT_TRUE(CloseSession(link, true));
}

TEST_F(WinHidBackend, LateReplyDoesNotAnswerTheNextCommand) {
  backend_cases::LateReplyDoesNotAnswerTheNextCommand(link, writer, part);
}

// A report that completes the read while it is being cancelled is the reply, not lost.
TEST_F(WinHidBackend, AReplyThatCompletesDuringTheCancelIsKept) {
  HostAnswers host(false);
  ASSERT_EQ(OpenSession(link, part, true, false), SessionOutcome::Ok);
  FaultPlan p;
  p.lateReplyTo = sim::LateReply{cmd::ErasePages::kKey, 20};
  writer.SetFaultPlan(p);
  wa::SetCancelWindowMs(100);
  const Reply erased = Exchange(link, cmd::ErasePages{256});
  EXPECT_TRUE(erased.Answered());
  EXPECT_EQ(erased.status, 0);
  wa::SetCancelWindowMs(0);
  writer.SetFaultPlan({});
  EXPECT_TRUE(CloseSession(link, true));
}

// The class driver refuses a feature buffer shorter than the capabilities' length: a shorter
// report goes out zero-padded, and the caller is told its own length.
TEST_F(WinHidBackend, AShortFeatureReportGoesOutPaddedToTheCapabilitiesLength) {
  struct Case {
    uint16_t featureLength;
    size_t report;
    size_t handedOver;
  };
  for (const Case c : {Case{129, 129, 129}, Case{129, 17, 129}, Case{129, 1, 129}}) {
    SCOPED_TRACE(c.report);
    wa::Attach(writer);
    wa::SetWriterFeatureLength(c.featureLength);
    const auto found = bus.Enumerate(kWriterVendorId);
    ASSERT_EQ(found.size(), 1u);
    const auto device = bus.Open(found[0]);
    ASSERT_NE(device, nullptr);
    writer.ClearTraffic();
    std::vector<uint8_t> report(c.report, 0);
    const auto packet = cmd::QueryFirmware{}.Encode(0x5A);
    std::copy_n(packet.begin(), std::min(packet.size(), c.report - 1), report.begin() + 1);
    EXPECT_EQ(device->SendFeatureReport(report), static_cast<int>(c.report));
    EXPECT_EQ(wa::FeatureWriteLengths(), std::vector<size_t>{c.handedOver});
    const auto traffic = writer.Traffic();
    ASSERT_FALSE(traffic.empty());
    EXPECT_EQ(traffic.back().bytes.size(), c.handedOver);
    EXPECT_EQ(device->InputReportLength(), VirtualWriter::kInputReportLength);
  }
  writer.ClearViolations();  // a 1-byte report carries no valid packet
}

}  // namespace
}  // namespace tolvarex::link
