#include "link/writer_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "link/exchange.h"
#ifdef _WIN32
#include "link/win_hid_bus.h"
#else
#include "link/hidapi_bus.h"
#endif
#include "link/protocol.h"
#include "scripted_bus.h"
#include "sim/virtual_writer.h"

namespace tolvarex::link {
namespace {

using sim::FaultPlan;
using sim::TrafficEntry;
using sim::VirtualWriter;
using testing::ScriptedBus;

class WriterLinkTest : public ::testing::Test {
 protected:
  // Every report the library sent was one a real writer takes.
  void TearDown() override { EXPECT_EQ(writer.Violations(), std::vector<std::string>{}); }
  FakeClock clock;
  VirtualWriter writer{clock, kWriterVendorId};
  WriterLink link{writer, clock, kWriterVendorId};
};

TEST_F(WriterLinkTest, CommandGoesOutAsOneZeroPaddedFeatureReport) {
  ASSERT_TRUE(link.Discover(kWriterProductId));
  const auto token = Send(link, cmd::ReadTargetId{});
  ASSERT_TRUE(token);
  const auto traffic = writer.Traffic();
  ASSERT_EQ(traffic.size(), 1u);
  const auto& report = traffic[0].bytes;
  ASSERT_EQ(report.size(), 129u);
  EXPECT_EQ(report[0], 0);  // report ID
  const auto packet = cmd::ReadTargetId{}.Encode(*token);
  EXPECT_TRUE(std::equal(packet.begin(), packet.end(), report.begin() + 1));
  EXPECT_TRUE(std::all_of(report.begin() + 17, report.end(), [](uint8_t b) { return b == 0; }));
}

TEST_F(WriterLinkTest, ReadsBackFlashIn1024BytePiecesAndCopiesFromByteOne) {
  for (size_t i = 0; i < writer.chip().flash.size(); ++i) {
    writer.chip().flash[i] = static_cast<uint8_t>(i * 7 + (i >> 10));
  }
  ASSERT_TRUE(link.Discover(kWriterProductId));

  ASSERT_TRUE(Send(link, cmd::ReadFlash{65536}));
  std::vector<uint8_t> flash(65536);
  uint16_t progress = 999;
  EXPECT_EQ(link.ReadBulk(flash, &progress), 65536u);
  EXPECT_EQ(flash, writer.chip().flash);
  EXPECT_EQ(progress, 100);
  const auto traffic = writer.Traffic();
  const auto reads = std::count_if(traffic.begin(), traffic.end(), [](const TrafficEntry& e) {
    return e.kind == TrafficEntry::Kind::FeatureIn && e.bytes.size() == 1025;
  });
  EXPECT_EQ(reads, 64);

  writer.chip().idValue = 0x04030201;
  writer.ClearTraffic();
  ASSERT_TRUE(Send(link, cmd::ReadTargetId{}));
  std::array<uint8_t, 4> id{};
  EXPECT_EQ(link.ReadBulk(id, nullptr), 4u);
  EXPECT_EQ(id, (std::array<uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(writer.Traffic().size(), 2u);  // the packet and one feature read
}

TEST_F(WriterLinkTest, StatusTimeOutAndTokenMismatchAreDistinct) {
  ASSERT_TRUE(link.Discover(kWriterProductId));

  // The mismatch comes first: once a wait has timed out, a reply echoing that abandoned token
  // is rightly skipped as late, and the tokens are random, so the wrong one could be it.
  writer.SetFaultPlan({.wrongTokenOn = cmd::ErasePages::kKey});
  auto token = Send(link, cmd::ErasePages{256});
  ASSERT_TRUE(token);
  StatusReply reply = link.AwaitStatus(*token, 8680);
  EXPECT_EQ(reply.result, StatusResult::TokenMismatch);  // although the writer's status is 0

  writer.SetFaultPlan({.noStatusTo = cmd::ErasePages::kKey});
  token = Send(link, cmd::ErasePages{256});
  ASSERT_TRUE(token);
  const uint64_t before = clock.NowMs();
  reply = link.AwaitStatus(*token, 8680);
  EXPECT_EQ(reply.result, StatusResult::TimedOut);
  EXPECT_EQ(clock.NowMs() - before, 8680u);
  EXPECT_EQ(writer.Traffic().back().limitMs, 8680u);

  writer.SetFaultPlan({});
  writer.SetStatusOverride(cmd::ErasePages::kKey, 0x1234);
  token = Send(link, cmd::ErasePages{256});
  reply = link.AwaitStatus(*token, 8680);
  EXPECT_EQ(reply.result, StatusResult::Ok);
  EXPECT_EQ(reply.status, 0x1234);
}

TEST_F(WriterLinkTest, DiscoveryInspectsOtherDevicesOfTheVendorAndClosesThem) {
  writer.AddForeignDevice(0x0400);
  ASSERT_TRUE(link.Discover(kWriterProductId));
  EXPECT_TRUE(link.IsOpen());
  EXPECT_EQ(writer.HandlesOpened(), 2u);
  EXPECT_EQ(writer.HandlesClosed(), 1u);

  // Asking again closes the held handle first; asking for an absent product holds nothing.
  EXPECT_FALSE(link.Discover(kBootLoaderProductId));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(writer.HandlesOpened(), writer.HandlesClosed());
}

TEST_F(WriterLinkTest, RefusedDataReportEndsTheTransferWithAShortCount) {
  ASSERT_TRUE(link.Discover(kWriterProductId));
  writer.SetFaultPlan({.refuseBulkReport = sim::BulkReportFault{cmd::ProgramFlash::kKey, 3}});
  std::vector<uint8_t> data(1000, 0x5A);
  const auto token = Send(link, cmd::ProgramFlash{data});
  ASSERT_TRUE(token);
  uint16_t progress = 0;
  EXPECT_EQ(link.SendBulk(data, &progress, 128), 256u);
  EXPECT_EQ(progress, 25);
  EXPECT_EQ(link.AwaitStatus(*token, 1000).result, StatusResult::TimedOut);
}

// Every transfer on a device that has gone away fails, and discovery finds nothing.
TEST_F(WriterLinkTest, UnpluggedWriterFailsEveryTransfer) {
  ASSERT_TRUE(link.Discover(kWriterProductId));
  writer.Unplug();
  EXPECT_FALSE(Send(link, cmd::QueryFirmware{}));
  std::array<uint8_t, 8> buffer{};
  EXPECT_EQ(link.ReadBulk(buffer, nullptr), 0u);
  const uint64_t before = clock.NowMs();
  EXPECT_FALSE(link.ReadStatus(1000));
  EXPECT_EQ(clock.NowMs() - before, 1000u);  // a failed read still waits out its limit
  EXPECT_FALSE(link.Discover(kWriterProductId));
  writer.Replug();
  EXPECT_TRUE(link.Discover(kWriterProductId));
}

TEST(WriterLinkScriptedTest, BulkSendSplitsByPayloadAndReportsProgress) {
  ScriptedBus bus;
  FakeClock clock;
  WriterLink link(bus, clock, ScriptedBus::kVendor);
  ASSERT_TRUE(link.Discover(kWriterProductId));
  uint16_t progress = 77;
  std::vector<uint16_t> seen;
  bus.state.onSend = [&] { seen.push_back(progress); };
  std::vector<uint8_t> data(300);
  std::iota(data.begin(), data.end(), 0);

  EXPECT_EQ(link.SendBulk(data, &progress, 128), 300u);
  ASSERT_EQ(bus.state.sent.size(), 3u);
  // The cell is 0 while the first report goes out, then follows each report.
  EXPECT_EQ(seen, (std::vector<uint16_t>{0, 42, 85}));
  EXPECT_EQ(progress, 100);
  for (const auto& report : bus.state.sent) EXPECT_EQ(report.size(), 129u);
  const auto& last = bus.state.sent[2];
  EXPECT_TRUE(std::equal(data.begin() + 256, data.end(), last.begin() + 1));
  EXPECT_TRUE(std::all_of(last.begin() + 45, last.end(), [](uint8_t b) { return b == 0; }));

  bus.state.sent.clear();
  EXPECT_EQ(link.SendBulk(std::span(data).first(65), nullptr, 64), 65u);
  ASSERT_EQ(bus.state.sent.size(), 2u);
  EXPECT_EQ(bus.state.sent[0].size(), 65u);
}

TEST(WriterLinkScriptedTest, NeverReadsPastWhatTheDeviceReturned) {
  ScriptedBus bus;
  FakeClock clock;
  WriterLink link(bus, clock, ScriptedBus::kVendor);
  ASSERT_TRUE(link.Discover(kWriterProductId));

  // A feature reply carrying 3 of the 4 bytes asked for is a short read.
  bus.state.featureReplies.push_back({0, 1, 2, 3});
  std::array<uint8_t, 4> four{};
  EXPECT_EQ(link.ReadBulk(four, nullptr), 0u);

  // Enough bytes for this piece, though fewer than a full report: accepted.
  bus.state.featureReplies.push_back({0, 9, 8, 7, 6});
  EXPECT_EQ(link.ReadBulk(four, nullptr), 4u);
  EXPECT_EQ(four, (std::array<uint8_t, 4>{9, 8, 7, 6}));

  // A status reply needs report ID, token, one byte and the 16-bit status.
  bus.state.inputReplies.push_back({0, 0x11, 0, 0});
  EXPECT_FALSE(link.ReadStatus(1000));
  bus.state.inputReplies.push_back({0, 0x11, 0, 0x34, 0x12});
  const auto reply = link.AwaitStatus(0x11, 1000);
  EXPECT_EQ(reply.result, StatusResult::Ok);
  EXPECT_EQ(reply.status, 0x1234);
}

TEST(WriterLinkScriptedTest, AbsurdInputReportLengthFailsWithoutReading) {
  for (const uint16_t length : {uint16_t{0}, uint16_t{4}, uint16_t{4097}, uint16_t{65535}}) {
    ScriptedBus bus;
    FakeClock clock;
    bus.state.inputReportLength = length;
    bus.state.inputReplies.push_back(std::vector<uint8_t>(70, 0));
    WriterLink link(bus, clock, ScriptedBus::kVendor);
    ASSERT_TRUE(link.Discover(kWriterProductId));
    EXPECT_EQ(link.AwaitStatus(0, 1000).result, StatusResult::TimedOut) << length;
    EXPECT_EQ(bus.state.inputReads, 0) << length;
  }
}

// The system's own USB stack: hidapi, or SetupAPI and the HID class driver on Windows.
TEST(WriterLinkHidapiTest, NoWriterAttachedMeansNotFoundAndNoHandle) {
#ifdef _WIN32
  WinHidBus bus;
#else
  HidapiBus bus;
#endif
  FakeClock clock;
  WriterLink link(bus, clock, kWriterVendorId);
  EXPECT_FALSE(link.Discover(kWriterProductId));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(link.SendBlock(std::vector<uint8_t>(16, 0x55)), 0u);
}

}  // namespace
}  // namespace tolvarex::link
