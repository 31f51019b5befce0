#include "sim/virtual_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/bytes.h"
#include "link/runtime.h"
#include "link/writer_link.h"

namespace tolvarex::sim {
namespace {

using link::FakeClock;
using link::StatusResult;
using link::WriterLink;

class VirtualWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(link.Discover(0x0326)); }

  // Sends a command with bulk data and returns the status reply.
  link::StatusReply SendWithData(uint8_t code, uint8_t group, std::span<const uint8_t> data,
                                 uint16_t sum, uint32_t address = 0) {
    const auto token = link.SendCommand({.code = code,
                                         .group = group,
                                         .address = address,
                                         .count = static_cast<uint32_t>(data.size()),
                                         .sum = sum});
    EXPECT_TRUE(token);
    EXPECT_EQ(link.SendBulk(data, nullptr, 128), data.size());
    return link.AwaitStatus(*token, 5000);
  }
  std::vector<uint8_t> Read(uint8_t code, uint8_t group, uint32_t count) {
    EXPECT_TRUE(link.SendCommand({.code = code, .group = group, .count = count}));
    std::vector<uint8_t> out(count);
    EXPECT_EQ(link.ReadBulk(out, nullptr), count);
    return out;
  }
  uint16_t Status(uint8_t code, uint8_t group, uint32_t count = 0) {
    const auto token = link.SendCommand({.code = code, .group = group, .count = count});
    const auto reply = link.AwaitStatus(*token, 1000);
    EXPECT_EQ(reply.result, StatusResult::Ok);
    return reply.status;
  }

  FakeClock clock;
  VirtualWriter writer{clock, link::kWriterVendorId};
  WriterLink link{writer, clock, link::kWriterVendorId};
};

TEST_F(VirtualWriterTest, ProgrammingOnlyClearsBitsAndChecksTheSum) {
  const std::vector<uint8_t> first{0xF0, 0x0F, 0xAA};
  ASSERT_EQ(SendWithData(0x05, 0x01, first, ByteSum16(first)).status, 0);
  const std::vector<uint8_t> second{0x3C, 0xFF, 0x55};
  ASSERT_EQ(SendWithData(0x05, 0x01, second, ByteSum16(second)).status, 0);
  EXPECT_EQ(Read(0x06, 0x01, 4), (std::vector<uint8_t>{0x30, 0x0F, 0x00, 0xFF}));

  // A wrong sum leaves the flash alone and answers 1.
  const std::vector<uint8_t> third{0x00, 0x00, 0x00};
  EXPECT_EQ(SendWithData(0x05, 0x01, third, 1).status, 1);
  EXPECT_EQ(writer.chip().flash[0], 0x30);

  EXPECT_EQ(Status(0x02, 0x01, 1), 0);  // erase the first page
  EXPECT_EQ(writer.chip().flash[0], 0xFF);
}

TEST_F(VirtualWriterTest, OptionsWholeChipEraseAndLock) {
  const std::vector<uint8_t> options{0xFE, 0xFF, 0xFF, 0xFF, 0x23, 0x01, 0xF0, 0x4F};
  EXPECT_EQ(SendWithData(0x05, 0x02, options, 0x0001).status, 1);
  EXPECT_EQ(Read(0x06, 0x02, 8), std::vector<uint8_t>(8, 0xFF));
  EXPECT_EQ(SendWithData(0x05, 0x02, options, ByteSum16(options)).status, 0);
  EXPECT_EQ(Read(0x06, 0x02, 8), options);

  writer.chip().locked = true;
  writer.chip().flash[100] = 0;
  EXPECT_EQ(Status(0x02, 0x02), 0);
  EXPECT_FALSE(writer.chip().locked);
  EXPECT_EQ(writer.chip().flash[100], 0xFF);
  EXPECT_EQ(Read(0x06, 0x02, 8), std::vector<uint8_t>(8, 0xFF));
}

TEST_F(VirtualWriterTest, OffLineStoreRecordReadBackAndCounters) {
  EXPECT_EQ(Read(0x06, 0x03, 256), std::vector<uint8_t>(256, 0xFF));

  std::vector<uint8_t> image(300, 0x11);
  EXPECT_EQ(SendWithData(0x05, 0x04, image, ByteSum16(image), 0x100).status, 0);
  EXPECT_EQ(writer.OffLineImage(), image);
  EXPECT_EQ(writer.OffLineImageAddress(), 0x100u);

  std::vector<uint8_t> record(71);
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(SendWithData(0x05, 0x03, record, ByteSum16(record)).status, 0);
  ASSERT_TRUE(writer.AdvanceOffLineCounters(0x01020304, 0x0506));
  const auto back = Read(0x06, 0x03, 256);
  EXPECT_EQ(LoadLe32(back, 47), 0x01020304u);
  EXPECT_EQ(LoadLe16(back, 53), 0x0506);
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
  ASSERT_EQ(SendWithData(0x05, 0x03, record, ByteSum16(record)).status, 0);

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
    WriterLink other(restored, clock, link::kWriterVendorId);
    ASSERT_TRUE(other.Discover(0x0326));
  }
  VirtualWriter again(clock, link::kWriterVendorId);
  ASSERT_TRUE(again.LoadState(path));
  EXPECT_EQ(again.chip().flash[6], 0x34);

  const auto bytes = again.SerializeState();
  std::vector<std::vector<uint8_t>> damaged;
  for (const size_t at : {size_t{0}, size_t{20}, bytes.size() / 2, bytes.size() - 1}) {
    damaged.push_back(bytes);
    damaged.back()[at] ^= 0x01;
  }
  damaged.emplace_back(bytes.begin(), bytes.end() - 10);
  damaged.emplace_back();
  for (const auto& block : damaged) {
    VirtualWriter fresh(clock, link::kWriterVendorId);
    fresh.chip().flash[5] = 0;
    EXPECT_FALSE(fresh.DeserializeState(block));
    EXPECT_EQ(fresh.chip().flash[5], 0xFF);
    EXPECT_FALSE(fresh.chip().locked);
    EXPECT_FALSE(fresh.OffLineRecord());
  }

  std::ofstream(path, std::ios::binary | std::ios::trunc) << "not a state file";
  VirtualWriter corrupt(clock, link::kWriterVendorId);
  EXPECT_FALSE(corrupt.LoadState(path));
  EXPECT_EQ(corrupt.chip().flash, std::vector<uint8_t>(65536, 0xFF));
  std::filesystem::remove(path);
  VirtualWriter missing(clock, link::kWriterVendorId);
  EXPECT_FALSE(missing.LoadState(path));
  EXPECT_EQ(missing.Firmware().version, 0x80040000u);
}

TEST_F(VirtualWriterTest, FaultPlanCountsFromWhenItIsSet) {
  writer.SetFaultPlan({.refuseFeatureWrite = 2, .shortFeatureRead = 1});
  EXPECT_TRUE(link.SendCommand({.code = 0x04, .group = 0x09, .count = 4}));
  std::array<uint8_t, 4> id{};
  EXPECT_EQ(link.ReadBulk(id, nullptr), 0u);  // the first read comes back short
  EXPECT_FALSE(link.SendCommand({.code = 0x04, .group = 0x09, .count = 4}));
  EXPECT_TRUE(link.SendCommand({.code = 0x04, .group = 0x09, .count = 4}));
  EXPECT_EQ(link.ReadBulk(id, nullptr), 4u);

  writer.SetFaultPlan({.unplugAfterTransfers = 2});
  EXPECT_TRUE(link.SendCommand({.code = 0x07, .group = 0x02}));
  const auto reply = link.ReadStatus(1000);  // the second transfer still answers
  EXPECT_TRUE(reply);
  EXPECT_FALSE(link.SendCommand({.code = 0x07, .group = 0x02}));
  EXPECT_FALSE(link.Discover(0x0326));
}

TEST_F(VirtualWriterTest, LatencyIsSpentOnTheWritersClockForEachReport) {
  writer.SetLatencyMs(7);
  const auto token = link.SendCommand({.code = 0x07, .group = 0x02});
  ASSERT_TRUE(token);
  EXPECT_EQ(link.AwaitStatus(*token, 1000).result, StatusResult::Ok);
  EXPECT_EQ(clock.NowMs(), 14u);
}

}  // namespace
}  // namespace tolvarex::sim
