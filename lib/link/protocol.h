#pragma once
// The writer protocol, named once: the command packet, one typed request per command with its
// code, group, fields, encoding and answer, and the bytes of the boot loader and of the
// sub-controller relay. The library, the virtual writer and the tests use these names; no other
// file spells a command code.
//
// Multi-byte fields of writer packets are little-endian; the boot loader's and the
// sub-controller's own fields are big-endian. Header only, so the virtual writer can speak the
// same protocol without linking the link.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "core/bytes.h"

namespace tolvarex::link {

inline constexpr uint16_t kWriterVendorId = TOLVAREX_WRITER_VENDOR_ID;
inline constexpr uint16_t kWriterProductId = 0x0326;
inline constexpr uint16_t kBootLoaderProductId = 0x030B;

// Report lengths of the writer's endpoints, report ID included: feature reports written
// (commands and data), feature reports read (bulk data), input reports (status replies).
struct ReportLengths {
  uint16_t featureOut;
  uint16_t featureIn;
  uint16_t input;
};
inline constexpr ReportLengths kWriterReports{129, 1025, 65};
inline constexpr ReportLengths kBootLoaderReports{65, 65, 65};
// What a device with this product number takes; the writer's for any number but the boot
// loader's.
[[nodiscard]] constexpr ReportLengths ReportLengthsOf(uint16_t productId) {
  return productId == kBootLoaderProductId ? kBootLoaderReports : kWriterReports;
}

inline constexpr uint8_t kPacketLead = 0x55;
inline constexpr size_t kCommandPacketSize = 16;

struct CommandKey {
  uint8_t code = 0;
  uint8_t group = 0;
  bool operator==(const CommandKey&) const = default;
};

// The fields of the 16-byte header every writer packet starts with.
struct CommandHeader {
  CommandKey key;
  uint32_t address = 0;
  uint32_t count = 0;
  uint16_t sum = 0;
};

// Lead, token, code, group, address, count, sum, two zeros.
[[nodiscard]] inline std::array<uint8_t, kCommandPacketSize> EncodeHeader(
    const CommandHeader& header, uint8_t token) {
  std::array<uint8_t, kCommandPacketSize> p{};
  p[0] = kPacketLead;
  p[1] = token;
  p[2] = header.key.code;
  p[3] = header.key.group;
  StoreLe32(p, 4, header.address);
  StoreLe32(p, 8, header.count);
  StoreLe16(p, 12, header.sum);
  return p;
}

// Reply limits (ms) of the commands answered by a status reply.
inline constexpr uint32_t kShortReplyMs = 1000;
// Time the writer needs to program or store `length` bytes.
[[nodiscard]] constexpr uint32_t TransferLimitMs(uint32_t length) { return length / 52 + 5000; }

// Bulk data after a writer packet goes 128 bytes a report.
inline constexpr uint32_t kWriterPayload = 128;

// Byte 5 of the firmware-update request picks what is updated.
inline constexpr uint8_t kUpdateWriterFirmware = 0x86;
inline constexpr uint8_t kUpdateSubControllerFirmware = 0x8A;

// Sub-controller packets: 128 bytes, byte 12 = 1, up to 112 relayed bytes from offset 16.
inline constexpr size_t kRelayPacketSize = 128;
inline constexpr uint32_t kRelayPieceMax = 112;
inline constexpr size_t kRelayDataAt = 16;

// The sub-controller answers its status read with these two bytes and a state byte.
inline constexpr std::array<uint8_t, 2> kSubStatusLead{0xA5, 0x5A};
inline constexpr uint8_t kSubReady = 0x00;
inline constexpr uint8_t kSubAccepted = 0x41;
// Relayed to the sub-controller: a 15-byte image header (lead, then the image length as a
// 32-bit and its byte sum as a 16-bit big-endian number at 7 and 11) and a 3-byte end.
inline constexpr std::array<uint8_t, 3> kSubImageHeaderLead{0x5A, 0xA5, 0x80};
inline constexpr size_t kSubImageHeaderSize = 15;
inline constexpr std::array<uint8_t, 3> kSubImageEnd{0x5A, 0xA5, 0x88};

// Boot loader blocks: 64 bytes, no lead byte or token. The start block carries the image
// length as a 24-bit and its byte sum as a 16-bit big-endian number; the others are one
// command byte. After the image-done block the boot loader answers the received bytes' sum
// (2 bytes, big-endian) by feature read.
inline constexpr uint32_t kBootPayload = 64;
inline constexpr uint8_t kBootStart = 0x33;
inline constexpr uint8_t kBootImageDone = 0x22;
inline constexpr uint8_t kBootRestart = 0x44;

[[nodiscard]] inline std::array<uint8_t, kBootPayload> EncodeBootStart(uint32_t imageLength,
                                                                       uint16_t imageSum) {
  std::array<uint8_t, kBootPayload> p{};
  p[0] = kBootStart;
  p[4] = static_cast<uint8_t>(imageLength >> 16);
  p[5] = static_cast<uint8_t>(imageLength >> 8);
  p[6] = static_cast<uint8_t>(imageLength);
  StoreBe16(p, 7, imageSum);
  return p;
}

[[nodiscard]] inline std::array<uint8_t, kBootPayload> EncodeBootBlock(uint8_t command) {
  std::array<uint8_t, kBootPayload> p{};
  p[0] = command;
  return p;
}

// A 128-byte sub-controller packet; relayed bytes beyond 112 are not copied.
[[nodiscard]] inline std::array<uint8_t, kRelayPacketSize> EncodeRelayPacket(
    const CommandHeader& header, uint8_t byte5, uint8_t token, std::span<const uint8_t> relay) {
  std::array<uint8_t, kRelayPacketSize> p{};
  const auto head = EncodeHeader(header, token);
  std::copy_n(head.begin(), 12, p.begin());
  p[5] = byte5;
  p[12] = 1;
  std::copy_n(relay.begin(), std::min<size_t>(relay.size(), kRelayPieceMax),
              p.begin() + kRelayDataAt);
  return p;
}

// One request type per command. Each names its key, builds its packet with Encode(token) and
// states its answer: ReplyLimitMs() for a status reply, ReplyBytes() for a feature read, or
// neither. Requests followed by bulk data return it from Payload().
namespace cmd {

// Answered by 8 bytes: firmware version (32-bit), sub-controller version (16-bit), core support
// in byte 7.
struct QueryFirmware {
  static constexpr CommandKey kKey{0x04, 0x0A};
  static constexpr uint32_t kReplyBytes = 8;
  [[nodiscard]] uint32_t ReplyBytes() const { return kReplyBytes; }
  [[nodiscard]] auto Encode(uint8_t token) const { return EncodeHeader({kKey}, token); }
};

// Restarts the writer as its boot loader; nothing answers.
struct WriterFirmwareUpdate {
  static constexpr CommandKey kKey{0x01, 0x09};
  [[nodiscard]] std::array<uint8_t, 64> Encode(uint8_t token) const {
    std::array<uint8_t, 64> p{};
    const auto head = EncodeHeader({kKey}, token);
    std::copy(head.begin(), head.end(), p.begin());
    p[5] = kUpdateWriterFirmware;
    return p;
  }
};

// Puts the sub-controller into its update; answered through SubControllerStatus.
struct SubControllerFirmwareUpdate {
  static constexpr CommandKey kKey = WriterFirmwareUpdate::kKey;
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeRelayPacket({kKey}, kUpdateSubControllerFirmware, token, {});
  }
};

// Answered by 3 bytes: kSubStatusLead and the state.
struct SubControllerStatus {
  static constexpr CommandKey kKey{0x04, 0x0B};
  static constexpr uint32_t kReplyBytes = 3;
  [[nodiscard]] uint32_t ReplyBytes() const { return kReplyBytes; }
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeRelayPacket({kKey, 0, kReplyBytes}, 0, token, {});
  }
};

// Passes up to 112 bytes to the sub-controller; answered through SubControllerStatus.
struct RelayToSubController {
  static constexpr CommandKey kKey{0x03, 0x06};
  std::span<const uint8_t> bytes;
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeRelayPacket({kKey, 0, static_cast<uint32_t>(bytes.size())}, 0, token, bytes);
  }
};

// 18 bytes: the header's first 12, then the part's target parameters, option format and the
// erase flag. Status 0 connected, 3 no response, 5 ID fail, 6 locked.
struct ConnectTarget {
  static constexpr CommandKey kKey{0x07, 0x01};
  static constexpr uint16_t kStatusNoResponse = 3;
  static constexpr uint16_t kStatusIdFail = 5;
  static constexpr uint16_t kStatusLocked = 6;
  uint32_t idValue = 0;
  std::array<uint8_t, 4> targetParams{};
  uint8_t optionFormat = 0;
  uint8_t eraseFlag = 0;
  [[nodiscard]] uint32_t ReplyLimitMs() const { return kShortReplyMs; }
  [[nodiscard]] std::array<uint8_t, 18> Encode(uint8_t token) const {
    std::array<uint8_t, 18> p{};
    const auto head = EncodeHeader({kKey, idValue}, token);
    std::copy_n(head.begin(), 12, p.begin());
    std::copy(targetParams.begin(), targetParams.end(), p.begin() + 12);
    p[16] = optionFormat;
    p[17] = eraseFlag;
    return p;
  }
};

struct EndTarget {
  static constexpr CommandKey kKey{0x07, 0x02};
  [[nodiscard]] uint32_t ReplyLimitMs() const { return kShortReplyMs; }
  [[nodiscard]] auto Encode(uint8_t token) const { return EncodeHeader({kKey}, token); }
};

// Answered by the chip's 32-bit ID, little-endian.
struct ReadTargetId {
  static constexpr CommandKey kKey{0x04, 0x09};
  static constexpr uint32_t kReplyBytes = 4;
  [[nodiscard]] uint32_t ReplyBytes() const { return kReplyBytes; }
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeHeader({kKey, 0, kReplyBytes}, token);
  }
};

// Pages from address 0.
struct ErasePages {
  static constexpr CommandKey kKey{0x02, 0x01};
  uint32_t pages = 0;
  [[nodiscard]] uint32_t ReplyLimitMs() const { return 30 * pages + 1000; }
  [[nodiscard]] auto Encode(uint8_t token) const { return EncodeHeader({kKey, 0, pages}, token); }
};

// Flash from address 0.
struct ReadFlash {
  static constexpr CommandKey kKey{0x06, 0x01};
  uint32_t count = 0;
  [[nodiscard]] uint32_t ReplyBytes() const { return count; }
  [[nodiscard]] auto Encode(uint8_t token) const { return EncodeHeader({kKey, 0, count}, token); }
};

// Status 1 is a checksum error for every request that carries data.
inline constexpr uint16_t kStatusChecksumError = 1;

struct ProgramFlash {
  static constexpr CommandKey kKey{0x05, 0x01};
  std::span<const uint8_t> image;
  [[nodiscard]] std::span<const uint8_t> Payload() const { return image; }
  [[nodiscard]] uint32_t ReplyLimitMs() const {
    return TransferLimitMs(static_cast<uint32_t>(image.size()));
  }
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeHeader({kKey, 0, static_cast<uint32_t>(image.size()), ByteSum16(image)}, token);
  }
};

// Flash blank, option words erased and the lock gone.
struct EraseWholeChip {
  static constexpr CommandKey kKey{0x02, 0x02};
  [[nodiscard]] uint32_t ReplyLimitMs() const { return kShortReplyMs; }
  [[nodiscard]] auto Encode(uint8_t token) const { return EncodeHeader({kKey}, token); }
};

struct WriteOptions {
  static constexpr CommandKey kKey{0x05, 0x02};
  std::span<const uint8_t> optionBytes;
  [[nodiscard]] std::span<const uint8_t> Payload() const { return optionBytes; }
  [[nodiscard]] uint32_t ReplyLimitMs() const { return kShortReplyMs; }
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeHeader(
        {kKey, 0, static_cast<uint32_t>(optionBytes.size()), ByteSum16(optionBytes)}, token);
  }
};

struct ReadOptions {
  static constexpr CommandKey kKey{0x06, 0x02};
  uint32_t count = 0;
  [[nodiscard]] uint32_t ReplyBytes() const { return count; }
  [[nodiscard]] auto Encode(uint8_t token) const { return EncodeHeader({kKey, 0, count}, token); }
};

// The writer prepares its store before it takes the image: kSettleMs between packet and data.
struct StoreOffLineImage {
  static constexpr CommandKey kKey{0x05, 0x04};
  static constexpr uint32_t kSettleMs = 2000;
  uint32_t imageStart = 0;
  std::span<const uint8_t> image;
  [[nodiscard]] std::span<const uint8_t> Payload() const { return image; }
  [[nodiscard]] uint32_t SettleMs() const { return kSettleMs; }
  [[nodiscard]] uint32_t ReplyLimitMs() const {
    return TransferLimitMs(static_cast<uint32_t>(image.size()));
  }
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeHeader({kKey, imageStart, static_cast<uint32_t>(image.size()), ByteSum16(image)},
                        token);
  }
};

struct StoreOffLineInfo {
  static constexpr CommandKey kKey{0x05, 0x03};
  std::span<const uint8_t> record;
  [[nodiscard]] std::span<const uint8_t> Payload() const { return record; }
  [[nodiscard]] uint32_t ReplyLimitMs() const {
    return TransferLimitMs(static_cast<uint32_t>(record.size()));
  }
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeHeader({kKey, 0, static_cast<uint32_t>(record.size()), ByteSum16(record)}, token);
  }
};

struct ReadOffLineInfo {
  static constexpr CommandKey kKey{0x06, 0x03};
  static constexpr uint32_t kReplyBytes = 256;
  [[nodiscard]] uint32_t ReplyBytes() const { return kReplyBytes; }
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeHeader({kKey, 0, kReplyBytes}, token);
  }
};

}  // namespace cmd
}  // namespace tolvarex::link
