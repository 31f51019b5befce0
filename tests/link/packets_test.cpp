/*
 * Checks the packet encoders byte for byte against fixed arrays. Command and connect packets begin
 * with 0x55 and the token, followed by code and group, and their multi-byte fields are
 * little-endian. Boot loader blocks are big-endian and have no 0x55 lead.
 */
#include "link/packets.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvarex::link {
namespace {

// Copies a span into a vector so EXPECT_EQ can compare and print it.
std::vector<uint8_t> Bytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

TEST(PacketsTest, CommandPacketLayout) {
  struct Case {
    Command command;
    uint8_t token;
    std::vector<uint8_t> expected;
  };
  // Example: count 65536 (0x00010000) becomes 00 00 01 00, sum 0x07F8 becomes F8 07, and address
  // 0x12345678 becomes 78 56 34 12.
  const Case cases[] = {
      {{.code = 0x04, .group = 0x0A},
       0x9C,
       {0x55, 0x9C, 0x04, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{.code = 0x05, .group = 0x01, .address = 0, .count = 65536, .sum = 0x07F8},
       0x01,
       {0x55, 0x01, 0x05, 0x01, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 0xF8, 0x07, 0, 0}},
      {{.code = 0x05, .group = 0x04, .address = 0x12345678, .count = 0xA1B2C3D4, .sum = 0xBEEF},
       0xFF,
       {0x55, 0xFF, 0x05, 0x04, 0x78, 0x56, 0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 0xEF, 0xBE, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(EncodeCommand(c.command, c.token)), c.expected);
  }
}

TEST(PacketsTest, ConnectPacketCarriesPartFieldsAndEraseFlag) {
  const auto p = EncodeConnect(0x3C, 0xDEADBEEF, {0x19, 0x8C, 0x00, 0x01}, 0x10, 1);
  EXPECT_EQ(Bytes(p), (std::vector<uint8_t>{0x55, 0x3C, 0x07, 0x01, 0xEF, 0xBE, 0xAD, 0xDE, 0, 0, 0,
                                            0, 0x19, 0x8C, 0x00, 0x01, 0x10, 0x01}));
}

TEST(PacketsTest, FirmwareUpdateRequestAndRelayPackets) {
  const auto request = EncodeFirmwareUpdateRequest(0x42);
  std::vector<uint8_t> expected(64, 0);
  expected[0] = 0x55;
  expected[1] = 0x42;
  expected[2] = 0x01;
  expected[3] = 0x09;
  expected[5] = 0x86;
  EXPECT_EQ(Bytes(request), expected);

  std::vector<uint8_t> relay(200);
  for (size_t i = 0; i < relay.size(); ++i) relay[i] = static_cast<uint8_t>(i + 1);
  // Relay byte i holds i+1, so piece[16] == 1 puts the first relay byte at offset 16, and
  // piece[127] == 112 shows that byte 111 lands at 16+111.
  const auto piece = EncodeRelayPacket(0x07, 0x03, 0x06, 0, 112, relay);
  EXPECT_EQ(piece[0], 0x55);
  EXPECT_EQ(piece[1], 0x07);
  EXPECT_EQ(piece[2], 0x03);
  EXPECT_EQ(piece[3], 0x06);
  EXPECT_EQ(piece[8], 112);
  EXPECT_EQ(piece[12], 1);
  EXPECT_EQ(piece[16], 1);
  EXPECT_EQ(piece[127], 112);  // only 112 relayed bytes fit, the rest is cut

  // With no relay data, the count at offset 8 stays 0.
  const auto subRequest = EncodeRelayPacket(0x07, 0x01, 0x09, 0x8A, 0, {});
  EXPECT_EQ(subRequest[4], 0x00);
  EXPECT_EQ(subRequest[5], 0x8A);
  EXPECT_EQ(subRequest[8], 0);
  EXPECT_EQ(subRequest[12], 1);
}

TEST(PacketsTest, BootLoaderBlocksAreBigEndianWithoutLead) {
  const auto start = EncodeBootStart(17005, 0x1234);  // 17005 = 0x00426D
  std::vector<uint8_t> expected(64, 0);
  expected[0] = 0x33;
  expected[5] = 0x42;
  expected[6] = 0x6D;
  expected[7] = 0x12;
  expected[8] = 0x34;
  EXPECT_EQ(Bytes(start), expected);

  const auto done = EncodeBootBlock(kBootImageDone);
  EXPECT_EQ(done[0], 0x22);
  // The lead byte 0x22 is followed by 63 zeros, so the block is 64 bytes.
  EXPECT_EQ(std::count(done.begin(), done.end(), 0), 63);
}

}  // namespace
}  // namespace tolvarex::link
