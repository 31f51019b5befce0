/*
 * Drives a virtual writer through the library's WriterLink on a shared fake clock. The fixture
 * finds the writer before each test and, after it, checks that the writer saw no report it would
 * refuse. Helpers send raw headers, with any sum the test chooses, followed by bulk data, or run a
 * typed read or status request. The tests cover: flash programming that can only clear bits;
 * checks on the data sum; option writes and whole-chip erase; the off-line store and record;
 * saving and restoring state, including damaged state; fault plans counted from when they are set;
 * dropping an unfinished transfer after a gap; and per-report latency.
 */
#include "sim/virtual_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "link/writer_link.h"

namespace tolvarex::sim {
namespace {

using link::CommandKey;
using link::FakeClock;
namespace cmd = link::cmd;
using link::StatusResult;
using link::WriterLink;

// clock is declared before writer and link, so it is built first; both are constructed with a
// reference to it.
class VirtualWriterTest : public ::testing::Test {
 protected:
  // Every report the library sent was one a real writer takes.
  void TearDown() override { EXPECT_EQ(writer.Violations(), std::vector<std::string>{}); }
  // Every test assumes the writer was found. Without this, each send below would fail for an
  // unrelated reason.
  void SetUp() override { ASSERT_TRUE(link.Discover(link::kWriterProductId)); }

  // Sends a packet with the given header fields (the sum as given, right or not) and bulk data,
  // and returns the status reply.
  link::StatusReply SendWithData(CommandKey key, std::span<const uint8_t> data, uint16_t sum,
                                 uint32_t address = 0) {
    // The length field comes from data.size(), while the sum is passed through unchanged, so a
    // test can send a wrong sum on purpose.
    const auto token = SendHeader({key, address, static_cast<uint32_t>(data.size()), sum});
    EXPECT_TRUE(token);
    EXPECT_EQ(link.SendBulk(data, nullptr, link::kWriterPayload), data.size());
    return link.AwaitStatus(*token, 5000);
  }
  // The buffer is sized from the request's own ReplyBytes, and the fetch must report a complete
  // read.
  template <link::ReadRequest R>
  std::vector<uint8_t> Read(const R& request) {
    std::vector<uint8_t> out(request.ReplyBytes());
    EXPECT_EQ(link::Fetch(link, request, out), link::ReadResult::Read);
    return out;
  }
  template <link::StatusRequest R>
  uint16_t Status(const R& request) {
    const link::Reply reply = link::Exchange(link, request);
    EXPECT_TRUE(reply.Answered());
    return reply.status;
  }
  // A fresh token goes into the header. The token is returned only when the whole packet went out,
  // so a caller can wait for the status reply carrying that token.
  std::optional<uint8_t> SendHeader(const link::CommandHeader& header) {
    const uint8_t token = link.NextToken();
    const auto packet = link::EncodeHeader(header, token);
    if (link.SendBlock(packet) != packet.size()) return std::nullopt;
    return token;
  }

  FakeClock clock;
  VirtualWriter writer{clock, link::kWriterVendorId};
  WriterLink link{writer, clock, link::kWriterVendorId};
};

// Programming ANDs new data into the flash. F0&3C=30, 0F&FF=0F, AA&55=00, and byte 3 was never
// written, so it stays FF.
TEST_F(VirtualWriterTest, ProgrammingOnlyClearsBitsAndChecksTheSum) {
  const std::vector<uint8_t> first{0xF0, 0x0F, 0xAA};
  ASSERT_EQ(SendWithData(cmd::ProgramFlash::kKey, first, ByteSum16(first)).status, 0);
  const std::vector<uint8_t> second{0x3C, 0xFF, 0x55};
  ASSERT_EQ(SendWithData(cmd::ProgramFlash::kKey, second, ByteSum16(second)).status, 0);
  EXPECT_EQ(Read(cmd::ReadFlash{4}), (std::vector<uint8_t>{0x30, 0x0F, 0x00, 0xFF}));

  // A wrong sum leaves the flash alone and answers 1.
  const std::vector<uint8_t> third{0x00, 0x00, 0x00};
  // The sum of three zero bytes is 0, so 1 is wrong. Had the zeros been written, flash[0] would
  // now read 00 instead of 30.
  EXPECT_EQ(SendWithData(cmd::ProgramFlash::kKey, third, 1).status, cmd::kStatusChecksumError);
  EXPECT_EQ(writer.chip().flash[0], 0x30);

  EXPECT_EQ(Status(cmd::ErasePages{1}), 0);  // erase the first page
  EXPECT_EQ(writer.chip().flash[0], 0xFF);
}

// A write with a wrong sum leaves the options erased (all FF). Only the correct ByteSum16 makes
// the options read back as sent.
TEST_F(VirtualWriterTest, OptionsWholeChipEraseAndLock) {
  const std::vector<uint8_t> options{0xFE, 0xFF, 0xFF, 0xFF, 0x23, 0x01, 0xF0, 0x4F};
  EXPECT_EQ(SendWithData(cmd::WriteOptions::kKey, options, 0x0001).status,
            cmd::kStatusChecksumError);
  EXPECT_EQ(Read(cmd::ReadOptions{8}), std::vector<uint8_t>(8, 0xFF));
  EXPECT_EQ(SendWithData(cmd::WriteOptions::kKey, options, ByteSum16(options)).status, 0);
  EXPECT_EQ(Read(cmd::ReadOptions{8}), options);

  // The chip is locked and one flash byte is cleared first, so the whole-chip erase is seen to
  // unlock the chip, refill the flash with FF and erase the options.
  writer.chip().locked = true;
  writer.chip().flash[100] = 0;
  EXPECT_EQ(Status(cmd::EraseWholeChip{}), 0);
  EXPECT_FALSE(writer.chip().locked);
  EXPECT_EQ(writer.chip().flash[100], 0xFF);
  EXPECT_EQ(Read(cmd::ReadOptions{8}), std::vector<uint8_t>(8, 0xFF));
}

TEST_F(VirtualWriterTest, OffLineStoreRecordReadBackAndCounters) {
  // Before any record is stored, the info read returns 256 bytes of FF.
  EXPECT_EQ(Read(cmd::ReadOffLineInfo{}), std::vector<uint8_t>(256, 0xFF));

  std::vector<uint8_t> image(300, 0x11);
  // The header's address field, 0x100, is kept alongside the stored image.
  EXPECT_EQ(SendWithData(cmd::StoreOffLineImage::kKey, image, ByteSum16(image), 0x100).status, 0);
  EXPECT_EQ(writer.OffLineImage(), image);
  EXPECT_EQ(writer.OffLineImageAddress(), 0x100u);

  std::vector<uint8_t> record(71);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(SendWithData(cmd::StoreOffLineInfo::kKey, record, ByteSum16(record)).status, 0);
  // The counters land at their layout offsets in the record. The sampled bytes 46, 55 and 70 still
  // hold their index, and everything past the 71 record bytes reads FF.
  ASSERT_TRUE(writer.AdvanceOffLineCounters(0x01020304, 0x0506));
  const auto back = Read(cmd::ReadOffLineInfo{});
  namespace layout = link::offline_record;
  EXPECT_EQ(LoadLe32(back, layout::kCurrentNumber.at), 0x01020304u);
  EXPECT_EQ(LoadLe16(back, layout::kCurrentCounter.at), 0x0506);
  EXPECT_EQ(back[46], 46);
  EXPECT_EQ(back[55], 55);
  EXPECT_EQ(back[70], 70);
  EXPECT_TRUE(std::all_of(back.begin() + 71, back.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(VirtualWriterTest, StatePersistsAndADamagedFileStartsFresh) {
  writer.chip().flash[5] = 0x12;
  writer.chip().options[0] = 0xFE;
  writer.chip().locked = true;
  writer.chip().idValue = 7;
  writer.SetFirmware({.version = 0x80030000, .subVersion = 0x0101, .coreSupport = 4});
  const std::vector<uint8_t> record(71, 0x33);
  ASSERT_EQ(SendWithData(cmd::StoreOffLineInfo::kKey, record, ByteSum16(record)).status, 0);

  // The process id in the name keeps parallel test runs from sharing one state file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tvx_sim_state_" + std::to_string(::getpid())))
          .string();
  ASSERT_TRUE(writer.SaveState(path));
  VirtualWriter restored(clock, link::kWriterVendorId);
  ASSERT_TRUE(restored.LoadState(path));
  EXPECT_EQ(restored.chip().flash, writer.chip().flash);
  EXPECT_EQ(restored.chip().options, writer.chip().options);
  EXPECT_TRUE(restored.chip().locked);
  EXPECT_EQ(restored.chip().idValue, 7u);
  EXPECT_EQ(restored.Firmware().version, 0x80030000u);
  EXPECT_EQ(restored.OffLineRecord(), record);

  // With a state file in use, closing a handle saves.
  restored.UseStateFile(path);
  restored.chip().flash[6] = 0x34;
  {
    // Only a handle is opened and then closed; the flash change made above still reaches the file.
    WriterLink other(restored, clock, link::kWriterVendorId);
    ASSERT_TRUE(other.Discover(link::kWriterProductId));
  }
  VirtualWriter again(clock, link::kWriterVendorId);
  ASSERT_TRUE(again.LoadState(path));
  EXPECT_EQ(again.chip().flash[6], 0x34);

  const auto bytes = again.SerializeState();
  std::vector<std::vector<uint8_t>> damaged;
  // Flips the low bit of the first, twentieth, middle and last byte. Then a copy cut short by 10
  // bytes and an empty block are added.
  for (const size_t at : {size_t{0}, size_t{20}, bytes.size() / 2, bytes.size() - 1}) {
    damaged.push_back(bytes);
    damaged.back()[at] ^= 0x01;
  }
  damaged.emplace_back(bytes.begin(), bytes.end() - 10);
  damaged.emplace_back();
  for (const auto& block : damaged) {
    VirtualWriter fresh(clock, link::kWriterVendorId);
    // flash[5] is cleared before loading, so reading FF afterwards shows that a refused block
    // resets the writer to a fresh chip rather than leaving it as it was.
    fresh.chip().flash[5] = 0;
    EXPECT_FALSE(fresh.DeserializeState(block));
    EXPECT_EQ(fresh.chip().flash[5], 0xFF);
    EXPECT_FALSE(fresh.chip().locked);
    EXPECT_FALSE(fresh.OffLineRecord());
  }

  // Text that is not a state file is refused, and the writer keeps a fresh 64 KiB flash of FF.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a state file";
  VirtualWriter corrupt(clock, link::kWriterVendorId);
  EXPECT_FALSE(corrupt.LoadState(path));
  EXPECT_EQ(corrupt.chip().flash, std::vector<uint8_t>(65536, 0xFF));
  std::filesystem::remove(path);
  // Once the file is gone, loading fails and the firmware keeps its default version.
  VirtualWriter missing(clock, link::kWriterVendorId);
  EXPECT_FALSE(missing.LoadState(path));
  EXPECT_EQ(missing.Firmware().version, 0x80040000u);
}

TEST_F(VirtualWriterTest, FaultPlanCountsFromWhenItIsSet) {
  // Counts start at SetFaultPlan. The first feature read comes back short, the first Send passes
  // and the second is refused, and the third Send and its read succeed.
  writer.SetFaultPlan({.refuseFeatureWrite = 2, .shortFeatureRead = 1});
  EXPECT_TRUE(link::Send(link, cmd::ReadTargetId{}));
  std::array<uint8_t, 4> id{};
  EXPECT_EQ(link.ReadBulk(id, nullptr), 0u);  // the first read comes back short
  EXPECT_FALSE(link::Send(link, cmd::ReadTargetId{}));
  EXPECT_TRUE(link::Send(link, cmd::ReadTargetId{}));
  EXPECT_EQ(link.ReadBulk(id, nullptr), 4u);

  // With unplugAfterTransfers = 2, the command and its status read go through. After that, the
  // next send fails, and so does finding the writer again.
  writer.SetFaultPlan({.unplugAfterTransfers = 2});
  EXPECT_TRUE(link::Send(link, cmd::EndTarget{}));
  const auto reply = link.ReadStatus(1000);  // the second transfer still answers
  EXPECT_TRUE(reply);
  EXPECT_FALSE(link::Send(link, cmd::EndTarget{}));
  EXPECT_FALSE(link.Discover(link::kWriterProductId));
}

// A transfer that hears nothing for the gap is given up, and what comes next is a packet again;
// within the gap (counted after a store's settle time) the rest still completes it.
TEST_F(VirtualWriterTest, UnfinishedTransferIsDroppedAfterTheGapWithoutReports) {
  const std::vector<uint8_t> data(300, 0x5A);
  const auto first = std::span(data).first(128);
  const auto rest = std::span(data).subspan(128);
  // One millisecond short of the drop gap, the rest still completes the transfer; at exactly the
  // gap it is dropped. For the store, the gap is counted only after its settle time.
  struct Case {
    CommandKey command;
    uint32_t pauseMs;
    bool dropped;
  } const cases[] = {
      {cmd::ProgramFlash::kKey, link::kUnfinishedTransferDropMs - 1, false},
      {cmd::ProgramFlash::kKey, link::kUnfinishedTransferDropMs, true},
      {cmd::StoreOffLineImage::kKey,
       cmd::StoreOffLineImage::kSettleMs + link::kUnfinishedTransferDropMs - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command.group) + " after " + std::to_string(c.pauseMs) + " ms");
    // Resets the chip so that each case's flash checks see only that case's writes.
    writer.chip() = ChipModel{};
    const auto token = SendHeader({c.command, 0, 300, ByteSum16(data)});
    ASSERT_TRUE(token);
    // The store's data goes out only after its settle time; the others' at once.
    if (c.command != cmd::StoreOffLineImage::kKey) {
      ASSERT_EQ(link.SendBulk(first, nullptr, link::kWriterPayload), first.size());
    }
    clock.Advance(c.pauseMs);
    if (c.dropped) {
      // Taken as a packet: answered, and no data report of the wrong shape was seen.
      EXPECT_EQ(Status(cmd::ErasePages{1}), 0);
      EXPECT_EQ(writer.chip().flash[0], 0xFF);
    } else {
      // The store sent no data before the pause, so all 300 bytes go now. Programming sends the
      // remaining 172.
      const auto tail = c.command == cmd::StoreOffLineImage::kKey ? std::span(data) : rest;
      ASSERT_EQ(link.SendBulk(tail, nullptr, link::kWriterPayload), tail.size());
      const link::StatusReply reply = link.AwaitStatus(*token, 10000);
      EXPECT_EQ(reply.result, StatusResult::Ok);
      EXPECT_EQ(reply.status, 0);
      // Byte 299 is the last of the 300, so 0x5A there shows the whole transfer landed.
      EXPECT_EQ(c.command == cmd::ProgramFlash::kKey ? writer.chip().flash[299]
                                                     : writer.OffLineImage().at(299),
                0x5A);
    }
  }
}

TEST_F(VirtualWriterTest, LatencyIsSpentOnTheWritersClockForEachReport) {
  // The latency is set after discovery, so only this exchange costs time: 7 ms for the command
  // report and 7 ms for its status report make 14.
  writer.SetLatencyMs(7);
  const auto token = link::Send(link, cmd::EndTarget{});
  ASSERT_TRUE(token);
  EXPECT_EQ(link.AwaitStatus(*token, 1000).result, StatusResult::Ok);
  EXPECT_EQ(clock.NowMs(), 14u);
}

}  // namespace
}  // namespace tolvarex::sim
