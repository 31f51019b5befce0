/*
 * Checks the writer link's packet codec against fixed byte strings. Each request's Encode is
 * compared with hex text. Each request decoder must read back the fields its encoder wrote, and
 * each answer is decoded from known bytes and re-encoded to the same bytes. Every decoder is also
 * fed each shorter prefix to show it refuses them. Hex turns the readable hex text into bytes, and
 * Bytes copies an encoder's span into a vector so gtest can compare and print it; the tests share
 * no state.
 */
#include "link/protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace tolvarex::link {
namespace {

// Copies the span into an owning vector so EXPECT_EQ compares contents against expected vectors
// and prints both on failure.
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
    // Spaces and every other non-hex character are skipped, so the expected text may be grouped
    // freely: "0A 0B" and "0A0B" give the same two bytes.
    if (d < 0) continue;
    value = value * 16 + static_cast<unsigned>(d);
    // A byte is pushed after every second digit, the first digit high: "6D" gives 6 × 16 + 13 =
    // 0x6D. A lone digit left at the end never reaches push_back and is dropped.
    if (++digits == 2) {
      out.push_back(static_cast<uint8_t>(value));
      value = 0;
      digits = 0;
    }
  }
  return out;
}

// Each packet here is 16 bytes: lead 0x55, the token given to Encode, two bytes set by the request
// type, a little-endian 32-bit address, a little-endian 32-bit count, a little-endian 16-bit sum
// and two zero bytes. For example, ErasePages{256} puts 256 = 0x00000100 into the count as 00 01
// 00 00.
TEST(ProtocolTest, SixteenBytePacketsOfEveryHeaderOnlyRequest) {
  // 0xF8 + 0x07 = 0xFF, written low byte first as FF 00 in the program and store-image packets,
  // whose count field holds the size 2.
  const std::vector<uint8_t> image{0xF8, 0x07};  // sum 0x00FF
  // 8 × 0xFF = 2040 = 0x07F8, written as F8 07; the count field holds 8.
  const std::vector<uint8_t> options(8, 0xFF);   // sum 0x07F8
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    const char* expected;
  };
  // ReadFlash{65536} gives 0x00010000 as 00 00 01 00, and StoreOffLineImage puts 0x12345678 into
  // the address field as 78 56 34 12. ReadTargetId and ReadOffLineInfo take no arguments, yet
  // their encoders fill in counts of 4 and 256.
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
  // The case name is streamed after a failed comparison, so the report says which request
  // differed.
  for (const Case& c : cases) EXPECT_EQ(c.packet, Hex(c.expected)) << c.what;
}

TEST(ProtocolTest, ConnectPacketCarriesPartFieldsAndEraseFlag) {
  const cmd::ConnectTarget connect{.idValue = 0xDEADBEEF,
                                   .targetParams = {0x19, 0x8C, 0x00, 0x01},
                                   .optionFormat = 0x10,
                                   .eraseFlag = 1};
  // The connect packet is 18 bytes. It has the same first 12 bytes as the others, with idValue as
  // the little-endian address and a zero count, followed by the four target parameter bytes at
  // 12..15, the option format at 16 and the erase flag at 17.
  EXPECT_EQ(Bytes(connect.Encode(0x3C)), Hex("55 3C 07 01 EFBEADDE 00000000 198C0001 10 01"));
}

TEST(ProtocolTest, FirmwareUpdateRequestAndRelayPackets) {
  // Unlike the 16-byte requests, the writer update request is padded with zeros to 64 bytes.
  std::vector<uint8_t> expected = Hex("55 42 01 09 00 86");
  expected.resize(64);
  EXPECT_EQ(Bytes(cmd::WriterFirmwareUpdate{}.Encode(0x42)), expected);

  std::vector<uint8_t> relay(200);
  // Byte i holds i + 1, so a value shows its position: relay[111] is 112.
  for (size_t i = 0; i < relay.size(); ++i) relay[i] = static_cast<uint8_t>(i + 1);
  const auto piece = cmd::RelayToSubController{std::span(relay).first(112)}.Encode(0x07);
  // A relay packet is a 16-byte head with the piece length in the count field (0x70 = 112),
  // followed by the relayed bytes: 16 + 112 = 128 bytes in all.
  expected = Hex("55 07 03 06 00000000 70000000 01000000");
  expected.insert(expected.end(), relay.begin(), relay.begin() + 112);
  EXPECT_EQ(Bytes(piece), expected);
  // Only 112 relayed bytes fit; the rest is cut, the count stays as given.
  const auto cut = cmd::RelayToSubController{relay}.Encode(0x07);
  // Byte 8, the count's low byte, still holds 200 although only 112 bytes follow. Byte 127, the
  // last one, is relay[111] = 112.
  EXPECT_EQ(cut[8], 200);
  EXPECT_EQ(cut[127], 112);

  // The sub-controller update request and the status request are both 128 bytes long, and
  // everything past their given head is zero.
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
  // Only the command byte is non-zero, so the other 63 of the 64 bytes count as zeros.
  EXPECT_EQ(std::count(done.begin(), done.end(), 0), 63);
}

// What the writer reads of every request the library sends: the fields it was given, and zeros
// wherever a layout has no field.
TEST(ProtocolTest, RequestsDecodeToTheFieldsTheyWereBuiltFrom) {
  const std::vector<uint8_t> image{0xF8, 0x07};
  const auto programPacket = cmd::StoreOffLineImage{0x12345678, image}.Encode(0xA7);
  // The 16-byte packet has nothing beyond its layout, so after is empty and the reserved field
  // reads as zero.
  const auto program = DecodeCommandPacket(programPacket);
  ASSERT_TRUE(program);
  EXPECT_EQ(program->token, 0xA7);
  EXPECT_EQ(program->header.key, cmd::StoreOffLineImage::kKey);
  EXPECT_EQ(program->header.address, 0x12345678u);
  EXPECT_EQ(program->header.count, 2u);
  EXPECT_EQ(program->header.sum, 0x00FF);
  EXPECT_EQ(program->reserved, 0);
  EXPECT_TRUE(program->after.empty());

  const cmd::ConnectTarget connect{.idValue = 0xDEADBEEF,
                                   .targetParams = {0x19, 0x8C, 0x00, 0x01},
                                   .optionFormat = 0x10,
                                   .eraseFlag = 1};
  // The connect packet is decoded inside a 128-byte report, as it would be read back from the
  // device, so the 128 − 18 = 110 bytes after it must be zero.
  std::vector<uint8_t> report(128);
  const auto connectPacket = connect.Encode(0x3C);
  std::copy(connectPacket.begin(), connectPacket.end(), report.begin());
  const auto fields = DecodeConnectPacket(report);
  ASSERT_TRUE(fields);
  // The generic command decoder finds idValue in the address field of the same bytes.
  EXPECT_EQ(DecodeCommandPacket(report)->header.address, 0xDEADBEEFu);
  EXPECT_EQ(fields->fields.targetParams, connect.targetParams);
  EXPECT_EQ(fields->fields.optionFormat, 0x10);
  EXPECT_EQ(fields->fields.eraseFlag, 1);
  EXPECT_EQ(fields->after.size(), 110u);
  EXPECT_TRUE(AllZero(fields->after));

  std::vector<uint8_t> relayed(40);
  for (size_t i = 0; i < relayed.size(); ++i) relayed[i] = static_cast<uint8_t>(0xC0 + i);
  const auto relayPacket = cmd::RelayToSubController{relayed}.Encode(0x11);
  const auto relay = DecodeRelayFields(relayPacket);
  ASSERT_TRUE(relay);
  EXPECT_EQ(relay->mark, kRelayMark);
  // Besides the mark and its three zero padding bytes, the data part runs past the 40 given bytes
  // with zeros, so the encoder pads a short piece to the full packet.
  EXPECT_TRUE(AllZero(relay->padding));
  EXPECT_EQ(relay->padding.size(), 3u);
  EXPECT_EQ(Bytes(relay->data.first(relayed.size())), relayed);
  EXPECT_TRUE(AllZero(relay->data.subspan(relayed.size())));

  // The update request's target and nothing else in the address field.
  for (const auto& [packet, target] :
       {std::pair{Bytes(cmd::WriterFirmwareUpdate{}.Encode(1)), kUpdateWriterFirmware},
        std::pair{Bytes(cmd::SubControllerFirmwareUpdate{}.Encode(1)),
                  kUpdateSubControllerFirmware}}) {
    const auto update = DecodeCommandPacket(packet);
    ASSERT_TRUE(update);
    // Address to target and target to address round-trip for both update kinds.
    EXPECT_EQ(UpdateTargetOf(update->header.address), target);
    EXPECT_EQ(update->header.address, UpdateAddress(target));
  }

  const auto startBlock = EncodeBootStart(17005, 0x1234);
  // A start block uses 9 bytes (command, 3 reserved, 3 length, 2 sum), which leaves 64 − 9 = 55
  // bytes after it.
  const auto start = DecodeBootBlock(startBlock);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->command, kBootStart);
  EXPECT_EQ(start->imageLength, 17005u);
  EXPECT_EQ(start->imageSum, 0x1234);
  EXPECT_EQ(start->reserved.size(), 3u);
  EXPECT_TRUE(AllZero(start->reserved));
  EXPECT_EQ(start->after.size(), 55u);
  const auto restartBlock = EncodeBootBlock(kBootRestart);
  // Every other command uses only its command byte, so reserved is empty and 64 − 1 = 63 bytes
  // follow.
  const auto restart = DecodeBootBlock(restartBlock);
  ASSERT_TRUE(restart);
  EXPECT_EQ(restart->command, kBootRestart);
  EXPECT_TRUE(restart->reserved.empty());
  EXPECT_EQ(restart->after.size(), 63u);
}

// The answers as the writer sends them, byte for byte, and what the library reads of them.
TEST(ProtocolTest, AnswersFromTheirGoldenBytes) {
  // The version is 32-bit little-endian (00 00 04 80 gives 0x80040000) and the sub-version 16-bit
  // little-endian (04 01 gives 0x0104). A zero byte and the core-support byte follow, and
  // re-encoding must give back all 8 bytes.
  const std::vector<uint8_t> firmwareBytes = Hex("00000480 0401 00 04");
  const auto firmware = DecodeFirmwareReply(firmwareBytes);
  ASSERT_TRUE(firmware);
  EXPECT_EQ(firmware->version, 0x80040000u);
  EXPECT_EQ(firmware->subVersion, 0x0104);
  EXPECT_EQ(firmware->coreSupport, 4);
  EXPECT_EQ(Bytes(EncodeFirmwareReply(*firmware)), firmwareBytes);

  // A zero byte comes first, then token 0x5C and code 0x07; the status bytes 06 00 are read
  // little-endian as 6.
  const std::vector<uint8_t> statusBytes = Hex("00 5C 07 0600");
  const auto status = DecodeStatusReport(statusBytes);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->token, 0x5C);
  EXPECT_EQ(status->code, 0x07);
  EXPECT_EQ(status->status, 6);
  EXPECT_EQ(Bytes(EncodeStatusReport(*status)), statusBytes);

  // Target IDs are little-endian, while the boot loader's sum is big-endian: 12 34 reads as
  // 0x1234.
  EXPECT_EQ(DecodeTargetId(Hex("EFBEADDE")), 0xDEADBEEFu);
  EXPECT_EQ(Bytes(EncodeTargetId(0xDEADBEEF)), Hex("EFBEADDE"));
  EXPECT_EQ(DecodeBootSum(Hex("1234")), 0x1234);
  EXPECT_EQ(Bytes(EncodeBootSum(0x1234)), Hex("1234"));
  EXPECT_EQ(DecodeSubStatus(Hex("A55A41")), kSubAccepted);
  EXPECT_EQ(Bytes(EncodeSubStatus(kSubAccepted)), Hex("A55A41"));
  // A 3-byte status that differs in one byte is refused outright and is not read as some other
  // status.
  EXPECT_EQ(DecodeSubStatus(Hex("A55B41")), std::nullopt);

  // The header's length 00 00 01 02 and sum 03 04 are read high byte first, as 0x102 and 0x0304.
  const std::vector<uint8_t> headerBytes = Hex("5AA580 00000000 00000102 0304 0000");
  const auto header = DecodeSubImageHeader(headerBytes);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->length, 0x102u);
  EXPECT_EQ(header->sum, 0x0304);
  EXPECT_EQ(Bytes(EncodeSubImageHeader(*header)), headerBytes);
  EXPECT_TRUE(IsSubImageEnd(Hex("5AA588")));
  // The end marker is recognised only at exactly its three bytes; one byte more is rejected.
  EXPECT_FALSE(IsSubImageEnd(Hex("5AA58800")));
}

// Every decoder takes exactly as many bytes as its fields need, and nothing for fewer.
TEST(ProtocolTest, DecodersRefuseFewerBytesThanTheirFields) {
  struct Case {
    const char* what;
    std::vector<uint8_t> whole;
    size_t needed;
    std::function<bool(std::span<const uint8_t>)> decodes;
  };
  const auto relay = cmd::SubControllerStatus{}.Encode(1);
  // The status report sample has one byte more than kStatusReportBytes, so the exact-size prefix
  // is a real cut and not the whole sample.
  const Case cases[] = {
      {"command packet", Bytes(cmd::EndTarget{}.Encode(1)), kCommandPacketSize,
       [](auto b) { return DecodeCommandPacket(b).has_value(); }},
      {"connect packet", Bytes(cmd::ConnectTarget{}.Encode(1)), kConnectPacketSize,
       [](auto b) { return DecodeConnectPacket(b).has_value(); }},
      {"relay fields", Bytes(relay), 16, [](auto b) { return DecodeRelayFields(b).has_value(); }},
      {"boot block", Bytes(EncodeBootBlock(kBootRestart)), 9,
       [](auto b) { return DecodeBootBlock(b).has_value(); }},
      {"status report", Hex("00 5C 07 0600 00"), kStatusReportBytes,
       [](auto b) { return DecodeStatusReport(b).has_value(); }},
      {"firmware reply", Hex("00000480 0401 00 04"), kFirmwareReplyBytes,
       [](auto b) { return DecodeFirmwareReply(b).has_value(); }},
      {"target ID", Hex("EFBEADDE"), kTargetIdBytes,
       [](auto b) { return DecodeTargetId(b).has_value(); }},
      {"sub-controller status", Hex("A55A41"), kSubStatusBytes,
       [](auto b) { return DecodeSubStatus(b).has_value(); }},
      {"boot loader sum", Hex("1234"), kBootSumBytes,
       [](auto b) { return DecodeBootSum(b).has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.whole.size(), c.needed);
    // Every prefix from empty up to one byte short must fail, and the exact-size prefix must pass,
    // which pins the size each decoder checks.
    for (size_t n = 0; n < c.needed; ++n) EXPECT_FALSE(c.decodes(std::span(c.whole).first(n))) << n;
    EXPECT_TRUE(c.decodes(std::span(c.whole).first(c.needed)));
  }
  std::vector<uint8_t> otherLead = Bytes(cmd::EndTarget{}.Encode(1));
  // A wrong lead byte alone is enough for the command decoder to refuse an otherwise valid packet.
  otherLead[0] = 0x54;
  EXPECT_FALSE(DecodeCommandPacket(otherLead));
  // The image header is one relayed piece of its own: one byte more is not a header.
  auto header = Bytes(EncodeSubImageHeader({1, 1}));
  EXPECT_TRUE(DecodeSubImageHeader(header));
  header.push_back(0);
  EXPECT_FALSE(DecodeSubImageHeader(header));
}

}  // namespace
}  // namespace tolvarex::link
