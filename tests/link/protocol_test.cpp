#include "link/protocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvarex::link {
namespace {

std::vector<uint8_t> Bytes(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

// Golden packets as the writer receives them (hex text, lead byte first).
std::vector<uint8_t> Hex(const char* text) {
  std::vector<uint8_t> out;
  unsigned value = 0;
  int digits = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : -1;
    if (d < 0) continue;
    value = value * 16 + static_cast<unsigned>(d);
    if (++digits == 2) {
      out.push_back(static_cast<uint8_t>(value));
      value = 0;
      digits = 0;
    }
  }
  return out;
}

TEST(ProtocolTest, SixteenBytePacketsOfEveryHeaderOnlyRequest) {
  const std::vector<uint8_t> image{0xF8, 0x07};  // sum 0x00FF
  const std::vector<uint8_t> options(8, 0xFF);   // sum 0x07F8
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    const char* expected;
  };
  const Case cases[] = {
      {"query firmware", Bytes(cmd::QueryFirmware{}.Encode(0x9C)),
       "55 9C 04 0A 00000000 00000000 0000 0000"},
      {"end target", Bytes(cmd::EndTarget{}.Encode(0x01)),
       "55 01 07 02 00000000 00000000 0000 0000"},
      {"read ID", Bytes(cmd::ReadTargetId{}.Encode(0x02)),
       "55 02 04 09 00000000 04000000 0000 0000"},
      {"erase pages", Bytes(cmd::ErasePages{256}.Encode(0x03)),
       "55 03 02 01 00000000 00010000 0000 0000"},
      {"read flash", Bytes(cmd::ReadFlash{65536}.Encode(0x04)),
       "55 04 06 01 00000000 00000100 0000 0000"},
      {"program", Bytes(cmd::ProgramFlash{image}.Encode(0x05)),
       "55 05 05 01 00000000 02000000 FF00 0000"},
      {"erase whole chip", Bytes(cmd::EraseWholeChip{}.Encode(0x06)),
       "55 06 02 02 00000000 00000000 0000 0000"},
      {"write options", Bytes(cmd::WriteOptions{options}.Encode(0x07)),
       "55 07 05 02 00000000 08000000 F807 0000"},
      {"read options", Bytes(cmd::ReadOptions{8}.Encode(0x08)),
       "55 08 06 02 00000000 08000000 0000 0000"},
      {"store image", Bytes(cmd::StoreOffLineImage{0x12345678, image}.Encode(0xFF)),
       "55 FF 05 04 78563412 02000000 FF00 0000"},
      {"store info", Bytes(cmd::StoreOffLineInfo{options}.Encode(0x0A)),
       "55 0A 05 03 00000000 08000000 F807 0000"},
      {"read info", Bytes(cmd::ReadOffLineInfo{}.Encode(0x0B)),
       "55 0B 06 03 00000000 00010000 0000 0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.packet, Hex(c.expected)) << c.what;
}

TEST(ProtocolTest, ConnectPacketCarriesPartFieldsAndEraseFlag) {
  const cmd::ConnectTarget connect{.idValue = 0xDEADBEEF,
                                   .targetParams = {0x19, 0x8C, 0x00, 0x01},
                                   .optionFormat = 0x10,
                                   .eraseFlag = 1};
  EXPECT_EQ(Bytes(connect.Encode(0x3C)), Hex("55 3C 07 01 EFBEADDE 00000000 198C0001 10 01"));
}

TEST(ProtocolTest, FirmwareUpdateRequestAndRelayPackets) {
  std::vector<uint8_t> expected = Hex("55 42 01 09 00 86");
  expected.resize(64);
  EXPECT_EQ(Bytes(cmd::WriterFirmwareUpdate{}.Encode(0x42)), expected);

  std::vector<uint8_t> relay(200);
  for (size_t i = 0; i < relay.size(); ++i) relay[i] = static_cast<uint8_t>(i + 1);
  const auto piece = cmd::RelayToSubController{std::span(relay).first(112)}.Encode(0x07);
  expected = Hex("55 07 03 06 00000000 70000000 01000000");
  expected.insert(expected.end(), relay.begin(), relay.begin() + 112);
  EXPECT_EQ(Bytes(piece), expected);
  // Only 112 relayed bytes fit; the rest is cut, the count stays as given.
  const auto cut = cmd::RelayToSubController{relay}.Encode(0x07);
  EXPECT_EQ(cut[8], 200);
  EXPECT_EQ(cut[127], 112);

  expected = Hex("55 07 01 09 00 8A 0000 00000000 01000000");
  expected.resize(128);
  EXPECT_EQ(Bytes(cmd::SubControllerFirmwareUpdate{}.Encode(0x07)), expected);
  expected = Hex("55 08 04 0B 00000000 03000000 01000000");
  expected.resize(128);
  EXPECT_EQ(Bytes(cmd::SubControllerStatus{}.Encode(0x08)), expected);
}

TEST(ProtocolTest, BootLoaderBlocksAreBigEndianWithoutLead) {
  // The length is 24-bit at 4..6 (17005 = 0x00426D), the sum at 7..8.
  std::vector<uint8_t> expected = Hex("33 000000 00426D 1234");
  expected.resize(64);
  EXPECT_EQ(Bytes(EncodeBootStart(17005, 0x1234)), expected);

  const auto done = EncodeBootBlock(kBootImageDone);
  EXPECT_EQ(done[0], kBootImageDone);
  EXPECT_EQ(std::count(done.begin(), done.end(), 0), 63);
}

}  // namespace
}  // namespace tolvarex::link
