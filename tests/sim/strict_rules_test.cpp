// The strict rules on their own: every packet and block the library builds passes, and a
// non-zero byte anywhere a layout has no field breaks the rule.
#include "sim/strict_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/catalogue.h"
#include "link/protocol.h"

namespace tolvarex::sim {
namespace {

namespace cmd = link::cmd;

// A packet as the writer's firmware sees it: the report's data, zero-padded.
template <class Packet>
std::vector<uint8_t> Padded(const Packet& packet, size_t length = 128) {
  // The buffer is zero-filled to the report length. The packet must not be longer than length,
  // because std::copy writes straight into out.
  std::vector<uint8_t> out(length, 0);
  std::copy(packet.begin(), packet.end(), out.begin());
  return out;
}

// The fixed entries are the field-free byte offsets inside the header, and every offset from
// tailFrom to the end of the packet must also be zero.
struct Layout {
  const char* what;
  std::vector<uint8_t> packet;
  std::vector<size_t> fixed;  // bytes without a field before `tailFrom`
  size_t tailFrom;
};

// The data sizes are 300 image bytes, 8 option bytes and 40 relayed bytes. They set where each
// packet's tail begins, for example 16 + 40 for the relay.
std::vector<Layout> CommandLayouts() {
  const std::vector<uint8_t> image(300, 0x5A);
  const std::vector<uint8_t> options(8, 0xFF);
  const std::vector<uint8_t> relayed(40, 0xC3);
  // The connect case needs a real catalogue entry, so PartRows() must hold at least two rows.
  const PartRow& part = PartRows()[1];
  // Most packets leave bytes 14 and 15 free and end at 16. Connect fills every byte up to 17, so
  // it has no fixed gaps. The update and sub-controller packets use their own layouts.
  return {
      {"query firmware", Padded(cmd::QueryFirmware{}.Encode(1)), {14, 15}, 16},
      {"end target", Padded(cmd::EndTarget{}.Encode(2)), {14, 15}, 16},
      {"erase whole chip", Padded(cmd::EraseWholeChip{}.Encode(3)), {14, 15}, 16},
      {"read ID", Padded(cmd::ReadTargetId{}.Encode(4)), {14, 15}, 16},
      {"erase pages", Padded(cmd::ErasePages{256}.Encode(5)), {14, 15}, 16},
      {"read flash", Padded(cmd::ReadFlash{65536}.Encode(6)), {14, 15}, 16},
      {"read options", Padded(cmd::ReadOptions{8}.Encode(7)), {14, 15}, 16},
      {"read info", Padded(cmd::ReadOffLineInfo{}.Encode(8)), {14, 15}, 16},
      {"program", Padded(cmd::ProgramFlash{image}.Encode(9)), {14, 15}, 16},
      {"write options", Padded(cmd::WriteOptions{options}.Encode(10)), {14, 15}, 16},
      {"store image", Padded(cmd::StoreOffLineImage{0x8000, image}.Encode(11)), {14, 15}, 16},
      {"store info", Padded(cmd::StoreOffLineInfo{options}.Encode(12)), {14, 15}, 16},
      {"connect",
       Padded(cmd::ConnectTarget{.idValue = part.IdValue,
                                 .targetParams = part.TargetParams,
                                 .optionFormat = part.OptionFormat,
                                 .eraseFlag = 1}
                  .Encode(13)),
       {},
       18},
      {"writer update", Padded(cmd::WriterFirmwareUpdate{}.Encode(14)), {4, 6, 7}, 12},
      {"sub-controller update",
       Padded(cmd::SubControllerFirmwareUpdate{}.Encode(15)),
       {4, 6, 7},
       13},
      {"sub-controller status", Padded(cmd::SubControllerStatus{}.Encode(16)), {13, 14, 15}, 16},
      {"relay", Padded(cmd::RelayToSubController{relayed}.Encode(17)), {13, 14, 15}, 16 + 40},
  };
}

// First the untouched packet must yield an empty message. Then each field-free byte is set to 1 on
// its own, and every such change must yield a non-empty message.
TEST(StrictRules, EveryPacketTheLibraryBuildsPassesAndEveryByteWithoutAFieldMustBeZero) {
  const ChipModel chip;
  for (const Layout& layout : CommandLayouts()) {
    SCOPED_TRACE(layout.what);
    EXPECT_EQ(CheckCommand(layout.packet, chip), "");
    std::vector<size_t> free = layout.fixed;
    // For a 128-byte query firmware packet the list becomes 14, 15 and then 16 through 127, which
    // is 114 offsets in all.
    for (size_t at = layout.tailFrom; at < layout.packet.size(); ++at) free.push_back(at);
    for (const size_t at : free) {
      std::vector<uint8_t> broken = layout.packet;
      broken[at] = 0x01;
      EXPECT_NE(CheckCommand(broken, chip), "") << "byte " << at;
    }
  }
}

// The boot loader blocks are padded to 64 bytes. The start block keeps bytes 1 to 3 and everything
// from 9 on zero, and the other two blocks use only byte 0.
TEST(StrictRules, EveryBootLoaderBlockTheLibraryBuildsPasses) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    std::vector<size_t> fixed;
    size_t tailFrom;
  };
  const Case cases[] = {
      {"start", Padded(link::EncodeBootStart(0x123456, 0xBEEF), 64), {1, 2, 3}, 9},
      {"image done", Padded(link::EncodeBootBlock(link::kBootImageDone), 64), {}, 1},
      {"restart", Padded(link::EncodeBootBlock(link::kBootRestart), 64), {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // nullopt means that no image is arriving, so each block is read as a command.
    EXPECT_EQ(CheckBootLoaderBlock(c.block, std::nullopt), "");
    std::vector<size_t> free = c.fixed;
    for (size_t at = c.tailFrom; at < c.block.size(); ++at) free.push_back(at);
    for (const size_t at : free) {
      std::vector<uint8_t> broken = c.block;
      broken[at] = 0x80;
      EXPECT_NE(CheckBootLoaderBlock(broken, std::nullopt), "") << "byte " << at;
    }
  }
  // While an image comes in, a block is image up to what is left of it, zeros after.
  std::vector<uint8_t> last(64, 0);
  // Byte 9 is the tenth byte. With 10 image bytes left it is image and may hold anything, but with
  // 9 left it lies past the image and must be zero.
  last[9] = 0xAA;
  EXPECT_EQ(CheckBootLoaderBlock(last, 10), "");
  EXPECT_NE(CheckBootLoaderBlock(last, 9), "");
  // With 200 bytes still expected, all 64 bytes of the block are image, so no byte is checked.
  EXPECT_EQ(CheckBootLoaderBlock(std::vector<uint8_t>(64, 0xAA), 200), "");
}

TEST(StrictRules, ReportsOfAnotherIdOrLengthAreRefused) {
  // A feature write must be exactly 129 bytes with report ID 0 in byte 0. Both a changed ID and a
  // 65-byte report are refused.
  const std::vector<uint8_t> command(129, 0);
  std::vector<uint8_t> otherId = command;
  otherId[0] = 2;
  EXPECT_EQ(CheckFeatureWrite(command, 129), "");
  EXPECT_NE(CheckFeatureWrite(otherId, 129), "");
  EXPECT_NE(CheckFeatureWrite(std::vector<uint8_t>(65, 0), 129), "");

  // The writer's feature read needs a 1025-byte buffer, and one byte less is refused.
  EXPECT_EQ(CheckFeatureRead(std::vector<uint8_t>(1025, 0), false), "");
  EXPECT_NE(CheckFeatureRead(std::vector<uint8_t>(1024, 0), false), "");
  // The boot loader serves 65 bytes into any buffer that holds them.
  EXPECT_EQ(CheckFeatureRead(std::vector<uint8_t>(1025, 0), true), "");
  EXPECT_NE(CheckFeatureRead(std::vector<uint8_t>(64, 0), true), "");

  // Input reads need a 65-byte buffer, so 64 is refused.
  EXPECT_EQ(CheckInputRead(65), "");
  EXPECT_NE(CheckInputRead(64), "");
}

}  // namespace
}  // namespace tolvarex::sim
