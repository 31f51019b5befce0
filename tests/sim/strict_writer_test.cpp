// The strict virtual writer refuses what a real writer would, models the writer's working time,
// and keeps input reports queued until they are read; the link copes with late replies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/catalogue.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "link/writer_link.h"
#include "sim/fault_plan_text.h"
#include "sim/virtual_writer.h"

namespace tolvarex::sim {
namespace {

namespace cmd = link::cmd;
using link::FakeClock;
using link::HidDevice;
using link::ReplyResult;
using link::WriterLink;

// A feature report of `length` bytes: ID 0, then the packet, then zeros.
std::vector<uint8_t> Report(std::span<const uint8_t> packet, size_t length = 129) {
  // The report is zero-filled, and the packet starts at index 1 after the report ID. Only length -
  // 1 bytes are copied, so an 18-byte report carries just the packet's first 17 bytes.
  std::vector<uint8_t> report(length, 0);
  std::copy_n(packet.begin(), std::min(packet.size(), length - 1), report.begin() + 1);
  return report;
}

template <class R>
std::vector<uint8_t> ReportOf(const R& request, uint8_t token = 0x5C, size_t length = 129) {
  // The default token 0x5C lets the recovery step in the test below use a different token, 0x3A,
  // and tell the two replies apart.
  const auto packet = request.Encode(token);
  return Report(packet, length);
}

// The connect report uses the first part's own ID value, parameters and option format, so a case
// that changes one byte breaks only that byte.
std::vector<uint8_t> ConnectReport() {
  const PartRow& part = PartRows()[0];
  return ReportOf(cmd::ConnectTarget{.idValue = part.IdValue,
                                     .targetParams = part.TargetParams,
                                     .optionFormat = part.OptionFormat});
}

struct WrongReport {
  const char* what;
  // Sends the wrong report through the device; returns what the device call returned.
  std::function<int(HidDevice&)> send;
  // When this flag is true the device call returns -1. When it is false the call returns 129 as if
  // the report were accepted, but the writer records a violation and sends no reply.
  bool refusedOnTheWire;  // -1 from the call; otherwise taken (length returned) and ignored
};

// The report is taken by value so that each case can pass a temporary or a modified copy.
int Write(HidDevice& d, std::vector<uint8_t> report) { return d.SendFeatureReport(report); }

const std::vector<WrongReport>& WriterCases() {
  // The table is a function-local static, built once on first use and shared by every later call.
  static const std::vector<WrongReport> cases = {
      {"feature write with report ID 7",
       [](HidDevice& d) {
         auto r = ReportOf(cmd::EndTarget{});
         r[0] = 7;
         return Write(d, r);
       },
       true},
      {"a 17-byte command in its own short report",
       [](HidDevice& d) { return Write(d, ReportOf(cmd::EndTarget{}, 0x5C, 18)); }, true},
      {"a 65-byte data report sent to the writer",
       [](HidDevice& d) { return Write(d, ReportOf(cmd::EndTarget{}, 0x5C, 65)); }, true},
      {"bytes 14 and 15 not zero",
       [](HidDevice& d) {
         auto r = ReportOf(cmd::EndTarget{});
         // Packet byte n sits at report index 1 + n because index 0 holds the report ID. Every
         // offset in this table follows that rule.
         r[1 + 15] = 1;
         return Write(d, r);
       },
       false},
      {"report tail not zero",
       [](HidDevice& d) {
         auto r = ReportOf(cmd::EndTarget{});
         // Index 128 is the last byte of the 129-byte report, inside the tail that must be zero.
         r[128] = 0xAA;
         return Write(d, r);
       },
       false},
      {"a sum on a packet that no data follows",
       [](HidDevice& d) {
         // The header is built by hand so that a non-zero fourth value, 5, can be placed on an
         // EndTarget packet that carries no data.
         return Write(d, Report(link::EncodeHeader({cmd::EndTarget::kKey, 0, 0, 5}, 0x5C)));
       },
       false},
      {"connect with target parameters that are not the part's",
       [](HidDevice& d) {
         auto r = ConnectReport();
         // The XOR flips only the lowest bit, so the parameters differ from the part's by exactly
         // one bit.
         r[1 + 13] ^= 0x01;
         return Write(d, r);
       },
       false},
      {"connect with another option format",
       [](HidDevice& d) {
         auto r = ConnectReport();
         r[1 + 16] = 0x20;
         return Write(d, r);
       },
       false},
      {"connect with erase flag 2",
       [](HidDevice& d) {
         auto r = ConnectReport();
         r[1 + 17] = 2;
         return Write(d, r);
       },
       false},
      {"erase from an address other than 0",
       [](HidDevice& d) {
         // The header is built by hand because ErasePages has no address field. It asks for 4
         // pages from 0x100.
         return Write(d, Report(link::EncodeHeader({cmd::ErasePages::kKey, 0x100, 4}, 0x5C)));
       },
       false},
      {"erase of no pages", [](HidDevice& d) { return Write(d, ReportOf(cmd::ErasePages{0})); },
       false},
      {"erase of more pages than the flash has",
       [](HidDevice& d) { return Write(d, ReportOf(cmd::ErasePages{257})); }, false},
      {"read of the target ID with a count other than 4",
       [](HidDevice& d) {
         return Write(d, Report(link::EncodeHeader({cmd::ReadTargetId::kKey, 0, 5}, 0x5C)));
       },
       false},
      {"relay packet with byte 12 not 1",
       [](HidDevice& d) {
         auto r = ReportOf(cmd::SubControllerStatus{});
         r[1 + 12] = 0;
         return Write(d, r);
       },
       false},
      {"relay of more than 112 bytes",
       [](HidDevice& d) {
         auto r = ReportOf(cmd::RelayToSubController{});
         // StoreLe32 writes a little-endian length of 113 at packet offset 8, one more than the
         // relay allows.
         StoreLe32(r, 1 + 8, 113);
         return Write(d, r);
       },
       false},
      {"firmware update for nothing known",
       [](HidDevice& d) {
         auto r = ReportOf(cmd::WriterFirmwareUpdate{});
         r[1 + 5] = 0x87;
         return Write(d, r);
       },
       false},
      {"program data report not zero after the image",
       [](HidDevice& d) {
         const std::vector<uint8_t> image{1, 2, 3};
         // A valid program header must be accepted first. If it is not, -2 makes the case fail,
         // since -2 is neither -1 nor 129.
         if (Write(d, ReportOf(cmd::ProgramFlash{image})) != 129) return -2;
         auto data = Report(image);
         // The three image bytes occupy report indices 1 to 3, so index 10 lies in the tail after
         // the image.
         data[10] = 0xEE;
         return Write(d, data);
       },
       false},
      {"feature read of report ID 9",
       [](HidDevice& d) {
         if (Write(d, ReportOf(cmd::ReadTargetId{})) != 129) return -2;
         // The buffer has the right 1025-byte size, so only the report ID of 9 is wrong.
         std::vector<uint8_t> r(1025, 0);
         r[0] = 9;
         return d.GetFeatureReport(r);
       },
       true},
      {"feature read into a 129-byte buffer",
       [](HidDevice& d) {
         if (Write(d, ReportOf(cmd::ReadTargetId{})) != 129) return -2;
         // The buffer is 129 bytes where the writer's feature read needs 1025.
         std::vector<uint8_t> r(129, 0);
         return d.GetFeatureReport(r);
       },
       true},
      {"input read into 9 bytes",
       [](HidDevice& d) {
         std::vector<uint8_t> r(9, 0);
         return d.ReadInputReport(r, 0);
       },
       true},
  };
  return cases;
}

TEST(StrictVirtualWriter, EveryWrongReportIsRefusedAndRecorded) {
  for (const WrongReport& c : WriterCases()) {
    SCOPED_TRACE(c.what);
    // A fresh clock and writer are created for each case so that exactly one violation can be
    // counted.
    FakeClock clock;
    VirtualWriter writer(clock, link::kWriterVendorId);
    const auto found = writer.Enumerate(link::kWriterVendorId);
    ASSERT_EQ(found.size(), 1u);
    const auto device = writer.Open(found[0]);
    const int got = c.send(*device);
    EXPECT_EQ(got, c.refusedOnTheWire ? -1 : 129);
    EXPECT_EQ(writer.Violations().size(), 1u);

    // No answer follows a refused report...
    std::vector<uint8_t> input(VirtualWriter::kInputReportLength);
    // A zero return after waiting up to 1000 ms shows that nothing was queued for the wrong
    // report.
    EXPECT_EQ(device->ReadInputReport(input, 1000), 0);
    // ...and the writer takes the right form of the packet afterwards.
    ASSERT_EQ(Write(*device, ReportOf(cmd::EndTarget{}, 0x3A)), 129);
    ASSERT_EQ(device->ReadInputReport(input, 1000), 65);
    EXPECT_EQ(input[1], 0x3A);
    // The count is still 1 because the valid packet added no violation of its own.
    EXPECT_EQ(writer.Violations().size(), 1u);
  }
}

TEST(StrictVirtualWriter, NonStrictWriterTakesWhatItCanAnswer) {
  FakeClock clock;
  VirtualWriter writer(clock, link::kWriterVendorId);
  // With strict checks off, the same non-zero tail that is a violation above is taken and
  // answered, and nothing is recorded.
  writer.SetStrict(false);
  const auto device = writer.Open(writer.Enumerate(link::kWriterVendorId)[0]);
  auto r = ReportOf(cmd::EndTarget{});
  r[128] = 0xAA;
  EXPECT_EQ(Write(*device, r), 129);
  std::vector<uint8_t> input(VirtualWriter::kInputReportLength);
  EXPECT_EQ(device->ReadInputReport(input, 1000), 65);
  EXPECT_TRUE(writer.Violations().empty());
}

TEST(StrictVirtualWriter, IdValueOfNoPartIsAnIdFailNotAViolation) {
  FakeClock clock;
  VirtualWriter writer(clock, link::kWriterVendorId);
  WriterLink link(writer, clock, link::kWriterVendorId);
  ASSERT_TRUE(link.Discover(link::kWriterProductId));
  const PartRow& part = PartRows()[0];
  // An ID value shifted by 0x1234 still makes a well-formed packet. The writer answers it with
  // kStatusIdFail, and only malformed reports count as violations.
  const auto reply = link::Exchange(link, cmd::ConnectTarget{.idValue = part.IdValue + 0x1234,
                                                             .targetParams = part.TargetParams,
                                                             .optionFormat = part.OptionFormat});
  ASSERT_TRUE(reply.Answered());
  EXPECT_EQ(reply.status, cmd::ConnectTarget::kStatusIdFail);
  EXPECT_TRUE(writer.Violations().empty());
}

TEST(StrictVirtualWriter, BootLoaderTakesOnly65ByteReportsOfItsOwnBlocks) {
  struct Case {
    const char* what;
    std::vector<uint8_t> report;
    int expected;
  };
  auto startBlock = Report(link::EncodeBootStart(100, 0x1234), 65);
  startBlock[1 + 2] = 1;
  const std::vector<Case> cases = {
      {"a 129-byte report", Report(link::EncodeBootBlock(link::kBootImageDone), 129), -1},
      {"start block with a fixed byte set", startBlock, 65},
      {"a block with an unknown command byte", Report(link::EncodeBootBlock(0x21), 65), 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClock clock;
    VirtualWriter writer(clock, link::kWriterVendorId);
    WriterLink link(writer, clock, link::kWriterVendorId);
    ASSERT_TRUE(link.Discover(link::kWriterProductId));
    // After the firmware update command the writer enumerates as the boot loader, so the device
    // opened next is the boot loader.
    ASSERT_TRUE(link::Send(link, cmd::WriterFirmwareUpdate{}));
    ASSERT_TRUE(link.Discover(link::kBootLoaderProductId));
    const auto device = writer.Open(writer.Enumerate(link::kWriterVendorId)[0]);
    // The 129-byte report is refused outright with -1. The other two are taken as 65 bytes, yet
    // each of the three records exactly one violation.
    EXPECT_EQ(device->SendFeatureReport(c.report), c.expected);
    EXPECT_EQ(writer.Violations().size(), 1u);
  }
}

class TimedWriter : public ::testing::Test {
 protected:
  TimedWriter() {
    writer.SetTiming(TimingModel::FullSpeed());
    EXPECT_TRUE(link.Discover(link::kWriterProductId));
  }
  // Every timed test must finish with no violations at all, not only the ones it expects.
  void TearDown() override { EXPECT_EQ(writer.Violations(), std::vector<std::string>{}); }

  // Members are built in declaration order, so the clock exists before writer and link take it in
  // their initializers, and the writer exists before the link.
  FakeClock clock;
  VirtualWriter writer{clock, link::kWriterVendorId};
  WriterLink link{writer, clock, link::kWriterVendorId};
};

TEST_F(TimedWriter, StatusComesWhenTheWorkIsDoneAndWithinTheLimit) {
  const TimingModel t = TimingModel::FullSpeed();
  const std::vector<uint8_t> image(65536, 0x5A);
  struct Case {
    const char* what;
    std::function<link::Reply()> exchange;
    uint64_t workMs;
    uint32_t limitMs;
  } cases[] = {
      {"erase of 256 pages", [&] { return link::Exchange(link, cmd::ErasePages{256}); },
       t.commandMs + 256u * t.erasePageMs, cmd::ErasePages{256}.ReplyLimitMs()},
      {"program of 64 KiB", [&] { return link::Exchange(link, cmd::ProgramFlash{image}); },
       t.commandMs + 256u * t.programBlockMs, cmd::ProgramFlash{image}.ReplyLimitMs()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = clock.NowMs();
    const link::Reply reply = c.exchange();
    ASSERT_TRUE(reply.Answered());
    EXPECT_EQ(reply.status, 0);
    // The fake clock moves only when the writer model spends time, so the elapsed time must equal
    // the modelled work exactly.
    EXPECT_EQ(clock.NowMs() - before, c.workMs);
    // The work must also finish under the reply limit that the link waits for, or the exchange
    // would time out.
    EXPECT_LT(c.workMs, c.limitMs);
  }
}

TEST_F(TimedWriter, TargetReadsAndReportLatencyAreSpentOnTheWritersClock) {
  // The added 1 ms of report latency is counted once for each report exchanged.
  writer.SetLatencyMs(1);
  std::vector<uint8_t> flash(65536);
  const uint64_t before = clock.NowMs();
  ASSERT_EQ(link::Fetch(link, cmd::ReadFlash{65536}, flash), link::ReadResult::Read);
  // One packet report, then 64 reads each with its latency and its target read.
  EXPECT_EQ(clock.NowMs() - before, 1u + 64u * (1u + TimingModel::FullSpeed().readReportMs));
  // ModelledMs equals the elapsed time, so all the time in this fetch was spent by the writer
  // model.
  EXPECT_EQ(writer.ModelledMs(), clock.NowMs() - before);
}

TEST_F(TimedWriter, AnUnreadReplyStaysQueuedBehindTheNextPacket) {
  // Both packets are sent before either reply is read, so the two replies must queue in order
  // instead of the second replacing the first.
  const auto first = link::Send(link, cmd::EndTarget{});
  const auto second = link::Send(link, cmd::EndTarget{});
  ASSERT_TRUE(first && second);
  const auto a = link.ReadStatus(1000);
  const auto b = link.ReadStatus(1000);
  ASSERT_TRUE(a && b);
  // Byte 1 of each status holds the token, which pairs each reply with the send that returned it.
  EXPECT_EQ((*a)[1], *first);
  EXPECT_EQ((*b)[1], *second);
  // After the two replies nothing is left, so a 10 ms read returns empty.
  EXPECT_FALSE(link.ReadStatus(10));
}

// A reply 50 ms after its limit: without the guard it answers the next packet of the session
// (token mismatch); with it, it is drained when it is already queued, or dropped as the late
// answer of an abandoned token when it comes during the next wait.
TEST_F(TimedWriter, LateReplyNeverAnswersTheNextCommand) {
  // Without the guard the late reply answers the next exchange and causes a token mismatch
  // whatever the gap is. With the guard, the next exchange is answered for both gaps.
  struct Case {
    bool guard;
    uint32_t gapMs;  // between the time-out and the next packet
    ReplyResult next;
  } cases[] = {{false, 0, ReplyResult::TokenMismatch},
               {false, 100, ReplyResult::TokenMismatch},
               {true, 0, ReplyResult::Answered},
               {true, 100, ReplyResult::Answered}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "guard " << c.guard << ", gap " << c.gapMs);
    ASSERT_TRUE(link.Discover(link::kWriterProductId));
    link.SetStaleReplyGuard(c.guard);
    FaultPlan plan;
    // The fault delays only EndTarget's reply, by 50 ms past its limit, so the exchange on the
    // next line times out.
    plan.lateReplyTo = LateReply{cmd::EndTarget::kKey, 50};
    writer.SetFaultPlan(plan);
    EXPECT_EQ(link::Exchange(link, cmd::EndTarget{}).result, ReplyResult::TimedOut);
    // The plan is cleared before the next exchange so that ErasePages is answered normally.
    writer.SetFaultPlan({});
    // A gap of 100 ms exceeds the 50 ms delay, so the late reply is already queued before the next
    // packet. With a gap of 0 it arrives while the link waits for the next packet.
    clock.Advance(c.gapMs);
    // The traffic log is cleared here so that its first entry belongs to the next exchange.
    writer.ClearTraffic();
    const link::Reply next = link::Exchange(link, cmd::ErasePages{1});
    EXPECT_EQ(next.result, c.next);
    if (c.guard && c.gapMs > 0) {
      const auto traffic = writer.Traffic();
      ASSERT_FALSE(traffic.empty());
      EXPECT_EQ(traffic.front().kind, TrafficEntry::Kind::InputIn) << "drained before the packet";
      // A limit of 0 marks a poll that does not wait, and a positive result shows it took the
      // stale reply before ErasePages was sent.
      EXPECT_EQ(traffic.front().limitMs, 0u);
      EXPECT_GT(traffic.front().result, 0);
    }
    // The link is closed so that the next case's Discover starts from a fresh session.
    link.CloseLink();
  }
}

TEST(StrictVirtualWriter, LateReplyFaultAsText) {
  // Faults are written as name=key, optionally followed by /ms, and several faults are separated
  // by semicolons. The test requires the first key text to name EndTarget's key.
  const auto plan = ParseFaultPlan("late-reply-to=07.02/80; no-status-to=05.01");
  ASSERT_TRUE(plan);
  ASSERT_TRUE(plan->lateReplyTo);
  EXPECT_EQ(plan->lateReplyTo->command, cmd::EndTarget::kKey);
  EXPECT_EQ(plan->lateReplyTo->lateByMs, 80u);
  // Without a /ms part the delay defaults to 50 ms.
  EXPECT_EQ(ParseFaultPlan("late-reply-to=02.01")->lateReplyTo->lateByMs, 50u);
  // A delay that is not a number makes the whole plan text refused.
  EXPECT_FALSE(ParseFaultPlan("late-reply-to=02.01/x"));
}

}  // namespace
}  // namespace tolvarex::sim
