/*
 * Runs whole writer sessions through WriterLink against the simulated writer. Each test checks
 * which commands were sent, which questions and errors reached the host, how far the fake clock
 * moved and whether every opened handle was closed. OpenSession queries the firmware and, once the
 * host agrees, updates the main firmware through the boot loader and the sub-controller through
 * relay packets; it also connects the target when asked. CloseSession ends the target and releases
 * the link. FaultPlan settings make the simulated writer refuse, shorten, drop or delay answers,
 * so each failure path is reached.
 */
#include "link/session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "host/embedded_data.h"
#include "host_answers.h"
#include "link/protocol.h"
#include "sim/virtual_writer.h"

namespace tolvarex::link {
namespace {

namespace cmd = link::cmd;
using sim::FaultPlan;
using sim::FirmwareInfo;
using sim::TrafficEntry;
using sim::VirtualWriter;
using testing::HostAnswers;

// These texts are compared verbatim with what HostAnswers recorded, so they must match the
// library's wording character for character.
constexpr const char* kAskVersion = "Unmatched FW version, Do you want to update ?";
constexpr const char* kAskCore = "FW is not support CM0Plus, Do you want to update ?";
constexpr const char* kAskSub = "Unmatched sub MCU FW version, Do you want to update ?";

// Keeps the command keys of the recorded traffic in send order; entries without a key are skipped.
std::vector<CommandKey> Commands(const VirtualWriter& writer) {
  std::vector<CommandKey> keys;
  for (const auto& e : writer.Traffic()) {
    if (e.command) keys.push_back(*e.command);
  }
  return keys;
}

// Each test gets a fresh fake clock starting at zero, a simulated writer on that clock and a link
// over the writer; part is the first catalogue row.
class SessionTest : public ::testing::Test {
 protected:
  // Every report the library sent was one a real writer takes.
  void TearDown() override { EXPECT_EQ(writer.Violations(), std::vector<std::string>{}); }
  const PartRow& part = PartRows()[0];
  FakeClock clock;
  VirtualWriter writer{clock, kWriterVendorId};
  WriterLink link{writer, clock, kWriterVendorId};

  // Equal open and close counts catch a handle left open by any earlier step, not only the last
  // one.
  void ExpectAllHandlesClosed() {
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(writer.HandlesOpened(), writer.HandlesClosed());
  }
};

TEST_F(SessionTest, OpensConnectsEndsAndCloses) {
  HostAnswers host(false);
  ASSERT_EQ(OpenSession(link, part, true, false), SessionOutcome::Ok);
  EXPECT_TRUE(link.IsOpen());
  EXPECT_TRUE(CloseSession(link, true));
  ExpectAllHandlesClosed();
  EXPECT_EQ(Commands(writer),
            (std::vector<CommandKey>{cmd::QueryFirmware::kKey, cmd::ConnectTarget::kKey,
                                     cmd::EndTarget::kKey}));
  const auto packets = writer.CommandPackets();
  // CommandPackets start at the lead byte, so index 12 is the first target parameter, 16 the
  // option format and 17 the erase flag, as in the connect layout.
  EXPECT_EQ(packets[1][12], 0x19);  // target parameters of the part
  EXPECT_EQ(packets[1][16], 0x10);
  EXPECT_EQ(packets[1][17], 0);  // erase flag
  EXPECT_TRUE(host.questions.empty());
  // When nothing needs updating the session never waits, so the fake clock stays at zero.
  EXPECT_EQ(clock.NowMs(), 0u);

  // A session without target talks to the writer only.
  writer.ClearTraffic();
  ASSERT_EQ(OpenSession(link, part, false, false), SessionOutcome::Ok);
  EXPECT_TRUE(CloseSession(link, false));
  EXPECT_EQ(Commands(writer), (std::vector<CommandKey>{cmd::QueryFirmware::kKey}));
}

TEST_F(SessionTest, UpdatesMainFirmwareThenSubController) {
  HostAnswers host(true);
  // Both versions are older than the ones the update installs (checked below), so the host is
  // asked twice, and HostAnswers(true) accepts both times.
  writer.SetFirmware({.version = 0x80030000, .subVersion = 0x0103, .coreSupport = 4});
  ASSERT_EQ(OpenSession(link, part, true, false), SessionOutcome::Ok);
  EXPECT_TRUE(CloseSession(link, true));
  ExpectAllHandlesClosed();

  EXPECT_EQ(host.questions, (std::vector<std::string>{kAskVersion, kAskSub}));
  EXPECT_TRUE(host.errors.empty());
  const FirmwareInfo now = writer.Firmware();
  EXPECT_EQ(now.version, 0x80040000u);
  EXPECT_EQ(now.subVersion, 0x0104);

  // Waits: boot loader start 30 x (17005 / 512 + 1), 1000 after restart, 2000 before each of
  // the two rediscoveries.
  EXPECT_EQ(clock.NowMs(), 1020u + 1000u + 2000u + 2000u);

  // FWCODE 3000 is the 17005-byte image that went to the boot loader. Its length gives the 1020 ms
  // wait above as 30 × (17005 / 512 + 1) = 30 × 34 with integer division.
  const auto image = host::FindResource("FWCODE", 3000);
  ASSERT_TRUE(image);
  size_t bootReports = 0;
  std::vector<uint8_t> received;
  for (const TrafficEntry& e : writer.Traffic()) {
    // Only feature writes made while the device enumerated as the boot loader are counted; each is
    // a 65-byte report with the ID byte first.
    if (e.kind != TrafficEntry::Kind::FeatureOut || e.productId != kBootLoaderProductId) continue;
    ++bootReports;
    EXPECT_EQ(e.bytes.size(), 65u);
    // The first report is the start block. Its big-endian sum sits at report bytes 8..9 (block
    // bytes 7..8 after the ID) and must equal the 16-bit byte sum of the image.
    if (bootReports == 1) {
      EXPECT_EQ(e.bytes[1], kBootStart);
      EXPECT_EQ(LoadBe16(e.bytes, 8), ByteSum16(*image));
    } else if (received.size() < image->size()) {
      received.insert(received.end(), e.bytes.begin() + 1, e.bytes.end());
    }
  }
  // Start block, 266 image reports, the image-done and restart blocks.
  EXPECT_EQ(bootReports, 1u + (17005u + 63u) / 64u + 2u);
  // The last image report is filled to 64 bytes (266 × 64 = 17024), so the 17024 − 17005 = 19
  // extra bytes are cut before the comparison.
  received.resize(image->size());
  EXPECT_TRUE(std::equal(received.begin(), received.end(), image->begin()));

  // The relay: request, then status read after the header and after each of the 37 pieces.
  size_t relayed = 0;
  size_t statusReads = 0;
  // Each comparison adds 0 or 1, which counts the two keys among all sent commands.
  for (const auto& key : Commands(writer)) {
    relayed += key == cmd::RelayToSubController::kKey;
    statusReads += key == cmd::SubControllerStatus::kKey;
  }
  EXPECT_EQ(relayed, 1u + 37u + 1u);
  EXPECT_EQ(statusReads, 1u + 1u + 37u);
}

TEST_F(SessionTest, WriterIsLookedForUntilADeadlineAfterAnUpdate) {
  // The main firmware's update restarts the writer 1020 ms in (after the boot loader's wait) and
  // ends 1000 ms later; the sub-controller's takes no time. The first look comes 2000 ms after
  // the update, then one a second until 30 s after the first.
  struct Case {
    const char* what;
    FirmwareInfo firmware;
    uint32_t absentMs;  // off the bus from the restart on
    SessionOutcome outcome;
    uint64_t endMs;
  };
  // For the first case, the writer leaves at 1020 and returns at 1020 + 6500 = 7520. Looks fall at
  // 4020, 5020, 6020, 7020 and 8020, so the fifth finds it and the clock stops at 8020. With
  // 33000, the return at 34020 meets the last look at 4020 + 30000; with any later return, the
  // search gives up at that same time.
  const Case cases[] = {
      {"main firmware, back after 6.5 s", {.version = 0x80030000}, 6500, SessionOutcome::Ok, 8020},
      {"sub-controller, back after 4 s", {.subVersion = 0x0101}, 4000, SessionOutcome::Ok, 4000},
      {"back at the last look", {.version = 0x80030000}, 33000, SessionOutcome::Ok, 34020},
      {"never back", {.version = 0x80030000}, 1000000, SessionOutcome::WriterNotFound, 34020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostAnswers host(true);
    // Each case gets its own clock, writer and link, so the fixture's clock and traffic stay
    // untouched and each case checks its own violations.
    FakeClock own;
    VirtualWriter w(own, kWriterVendorId);
    WriterLink l(w, own, kWriterVendorId);
    w.SetFirmware(c.firmware);
    FaultPlan p;
    p.reappearAfterMs = c.absentMs;
    w.SetFaultPlan(p);
    EXPECT_EQ(OpenSession(l, part, false, false), c.outcome);
    CloseSession(l, false);
    EXPECT_EQ(own.NowMs(), c.endMs);
    EXPECT_EQ(w.HandlesOpened(), w.HandlesClosed());
    EXPECT_EQ(w.Violations(), std::vector<std::string>{});
  }
}

TEST_F(SessionTest, CoreByteOtherThanFourAsksTheCoreQuestion) {
  HostAnswers host(false);
  writer.SetFirmware({.version = 0x80040000, .subVersion = 0x0104, .coreSupport = 5});
  // A core byte of 5 brings up the core question even though both versions match; declining stops
  // the session before any connect or update request is sent.
  EXPECT_EQ(OpenSession(link, part, true, false), SessionOutcome::UpdateDeclined);
  EXPECT_EQ(host.questions, (std::vector<std::string>{kAskCore}));
  EXPECT_TRUE(CloseSession(link, false));
  ExpectAllHandlesClosed();
  EXPECT_FALSE(writer.CommandSent(cmd::ConnectTarget::kKey));
  EXPECT_FALSE(writer.CommandSent(cmd::WriterFirmwareUpdate::kKey));
}

TEST_F(SessionTest, DeclinedSubControllerUpdateClosesTheHandle) {
  HostAnswers host(false);
  writer.SetFirmware({.version = 0x80040000, .subVersion = 0x0100, .coreSupport = 4});
  // Declining only the sub-controller update still closes the handle inside OpenSession, with no
  // CloseSession call.
  EXPECT_EQ(OpenSession(link, part, true, false), SessionOutcome::UpdateDeclined);
  EXPECT_EQ(host.questions, (std::vector<std::string>{kAskSub}));
  ExpectAllHandlesClosed();
}

TEST_F(SessionTest, BootLoaderThatNeverAppearsFailsAfter31Tries) {
  HostAnswers host(true);
  writer.SetFirmware({.version = 0x80010000, .subVersion = 0x0104, .coreSupport = 4});
  writer.SetFaultPlan({.bootLoaderNeverAppears = true});
  EXPECT_EQ(OpenSession(link, part, true, false), SessionOutcome::UpdateFailed);
  // One enumeration finds the writer. The boot loader is then looked for 31 times, a second apart,
  // which gives 30 gaps × 1000 ms = 30000 ms, and nothing is shown to the host.
  EXPECT_EQ(writer.Enumerations(), 1u + 31u);
  EXPECT_EQ(clock.NowMs(), 30u * 1000u);
  EXPECT_TRUE(host.errors.empty());
  ExpectAllHandlesClosed();
}

TEST_F(SessionTest, BootLoaderSumMismatchShowsTheErrorAndFails) {
  HostAnswers host(true);
  writer.SetFirmware({.version = 0x80010000, .subVersion = 0x0104, .coreSupport = 4});
  writer.SetFaultPlan({.bootLoaderSumMismatch = true});
  EXPECT_EQ(OpenSession(link, part, true, false), SessionOutcome::UpdateFailed);
  EXPECT_EQ(host.errors, (std::vector<std::string>{
                             "Update FW has a serious error,\n Please remove HW immediately !"}));
  ExpectAllHandlesClosed();
  EXPECT_EQ(writer.ProductId(), kBootLoaderProductId);  // left in the boot loader, no restart sent
}

TEST_F(SessionTest, ImageRefusedByTheBootLoaderShowsTheError) {
  HostAnswers host(true);
  writer.SetFirmware({.version = 0x80010000, .subVersion = 0x0104, .coreSupport = 4});
  // Writes: firmware query, update request, boot start block, then the first image report.
  writer.SetFaultPlan({.refuseFeatureWrite = 4});
  EXPECT_EQ(OpenSession(link, part, true, false), SessionOutcome::UpdateFailed);
  // Exactly one error message reaches the host.
  EXPECT_EQ(host.errors.size(), 1u);
  ExpectAllHandlesClosed();
}

TEST_F(SessionTest, SubControllerRejectingThePieceFailsWithoutMessage) {
  HostAnswers host(true);
  writer.SetFirmware({.version = 0x80040000, .subVersion = 0x0100, .coreSupport = 4});
  // Short reads after each status request make the relayed piece count as rejected. The failure is
  // silent, and the sub-controller keeps version 0x0100.
  writer.SetFaultPlan({.shortReadsAfter = cmd::SubControllerStatus::kKey});
  EXPECT_EQ(OpenSession(link, part, true, false), SessionOutcome::UpdateFailed);
  EXPECT_TRUE(host.errors.empty());
  EXPECT_EQ(writer.Firmware().subVersion, 0x0100);
  ExpectAllHandlesClosed();
}

TEST_F(SessionTest, ConnectStatusMapping) {
  struct Case {
    uint16_t status;
    SessionOutcome outcome;
  };
  // Statuses 0, 2, 3, 5 and 6 each have their own outcome, and 1 and 0x100 fall to ConnectFailed.
  // 0x100 shows that the whole 16-bit status is compared: its low byte alone, 0, would mean Ok.
  const Case cases[] = {{0, SessionOutcome::Ok},
                        {2, SessionOutcome::ConnectFailed},
                        {3, SessionOutcome::TargetNoResponse},
                        {5, SessionOutcome::TargetIdFail},
                        {6, SessionOutcome::TargetLocked},
                        {1, SessionOutcome::ConnectFailed},
                        {0x100, SessionOutcome::ConnectFailed}};
  for (const Case& c : cases) {
    // Each pass sets a fresh plan with a single scripted connect status.
    writer.SetFaultPlan({.connectStatuses = {c.status}});
    EXPECT_EQ(OpenSession(link, part, true, false), c.outcome) << c.status;
    EXPECT_TRUE(link.IsOpen()) << "the caller decides how to end a connect step";
    EXPECT_TRUE(CloseSession(link, true));
    ExpectAllHandlesClosed();
  }
}

TEST_F(SessionTest, LockedChipConnectsOnlyWithTheEraseFlag) {
  writer.chip().locked = true;
  // Discover opens the writer directly, so ConnectTarget can be called without OpenSession.
  ASSERT_TRUE(link.Discover(kWriterProductId));
  EXPECT_EQ(ConnectTarget(link, part, false), SessionOutcome::TargetLocked);
  EXPECT_EQ(ConnectTarget(link, part, true), SessionOutcome::Ok);
  // Byte 17 of the last command packet is the erase flag that went with the successful connect.
  EXPECT_EQ(writer.CommandPackets().back()[17], 1);
  EXPECT_TRUE(EndTarget(link));
}

TEST_F(SessionTest, EveryFailureLeavesNoHandleOpen) {
  struct Case {
    const char* name;
    FaultPlan plan;
    SessionOutcome outcome;
  };
  // Refusing the query gives SendFailed; a short answer, or an unplug after the first transfer,
  // gives ReadFailed. Any fault on the connect step, whether refused, unanswered or answered with
  // another token, gives ConnectFailed.
  const Case cases[] = {
      {"no writer", {.noWriter = true}, SessionOutcome::WriterNotFound},
      {"query refused", {.refuseCommand = cmd::QueryFirmware::kKey}, SessionOutcome::SendFailed},
      {"query short", {.shortReadsAfter = cmd::QueryFirmware::kKey}, SessionOutcome::ReadFailed},
      {"unplug after query", {.unplugAfterTransfers = 1}, SessionOutcome::ReadFailed},
      {"connect refused",
       {.refuseCommand = cmd::ConnectTarget::kKey},
       SessionOutcome::ConnectFailed},
      {"connect silent", {.noStatusTo = cmd::ConnectTarget::kKey}, SessionOutcome::ConnectFailed},
      {"connect token", {.wrongTokenOn = cmd::ConnectTarget::kKey}, SessionOutcome::ConnectFailed},
  };
  for (const Case& c : cases) {
    writer.Replug();
    writer.SetFaultPlan(c.plan);
    EXPECT_EQ(OpenSession(link, part, true, false), c.outcome) << c.name;
    CloseSession(link, c.outcome != SessionOutcome::WriterNotFound);
    ExpectAllHandlesClosed();
  }
}

TEST_F(SessionTest, EndTargetFailuresAreReportedAndTheHandleStillCloses) {
  ASSERT_EQ(OpenSession(link, part, true, false), SessionOutcome::Ok);
  writer.SetFaultPlan({.noStatusTo = cmd::EndTarget::kKey});
  // With no status to the end-target request, the close waits 1000 ms on the fake clock before it
  // reports failure.
  const uint64_t before = clock.NowMs();
  EXPECT_FALSE(CloseSession(link, true));
  EXPECT_EQ(clock.NowMs() - before, 1000u);
  EXPECT_TRUE(writer.CommandSent(cmd::EndTarget::kKey));
  ExpectAllHandlesClosed();

  ASSERT_EQ(OpenSession(link, part, true, false), SessionOutcome::Ok);
  // A non-zero end-target status is also a failure, and the handle still closes.
  writer.SetStatusOverride(cmd::EndTarget::kKey, 1);
  EXPECT_FALSE(CloseSession(link, true));
  ExpectAllHandlesClosed();
}

// Each embedded image must match, byte for byte, the file named type_id.bin in the test data
// directory.
TEST(EmbeddedDataTest, CarriesTheImagesAtTheirSizes) {
  struct Case {
    const char* type;
    uint32_t id;
    size_t size;
  };
  const Case cases[] = {{"FWCODE", 3000, 17005}, {"FWCODE", 3009, 4096},  {"ISPCode", 3006, 1872},
                        {"ISPCode", 3008, 1952}, {"ISPCode", 3010, 1876}, {"ISPCode", 3011, 4092}};
  for (const Case& c : cases) {
    const auto image = host::FindResource(c.type, c.id);
    ASSERT_TRUE(image) << c.type << c.id;
    EXPECT_EQ(image->size(), c.size);
    const auto path = std::filesystem::path(TVX_TEST_DATA_DIR) /
                      (std::string(c.type) + "_" + std::to_string(c.id) + ".bin");
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> onDisk{std::istreambuf_iterator<char>(file), {}};
    EXPECT_TRUE(std::equal(image->begin(), image->end(), onDisk.begin(), onDisk.end())) << path;
    // Until the vendor's images replace them, every one is marked as made up.
    EXPECT_TRUE(host::IsStandIn(c.type, c.id)) << path;
    EXPECT_TRUE(host::HasStandInTag(*image)) << path;
  }
  EXPECT_FALSE(host::IsStandIn("FWCODE", 3006)) << "no image, nothing to call a stand-in";
  const std::vector<uint8_t> vectorTable{0x00, 0x20, 0x00, 0x20, 0xC1, 0x00, 0x00, 0x00};
  EXPECT_FALSE(host::HasStandInTag(vectorTable));
  EXPECT_FALSE(host::HasStandInTag(std::span(host::kStandInTag).first(15))) << "cut short";
  // A lookup needs both type and id to match exactly. A known id under another type, or a type one
  // letter short, finds nothing.
  EXPECT_FALSE(host::FindResource("FWCODE", 3006));
  EXPECT_FALSE(host::FindResource("ISPCode", 3000));
  EXPECT_FALSE(host::FindResource("FWCOD", 3000));
  EXPECT_FALSE(host::FindResource("", 0));
}

}  // namespace
}  // namespace tolvarex::link
