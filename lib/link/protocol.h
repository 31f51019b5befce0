#pragma once
// The writer protocol, named once: the devices and their report lengths, and one typed request
// per command with its code, group, fields, encoding and answer. The library, the virtual
// writer and the tests use these names; no other file spells a command code. The byte layouts
// the requests are built from, and the decoders of packets and answers, are in
// protocol_codec.h.
//
// Header only, so the virtual writer can speak the same protocol without linking the link.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "core/bytes.h"
#include "link/protocol_codec.h"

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

// Reply limits (ms) of the commands answered by a status reply.
inline constexpr uint32_t kShortReplyMs = 1000;
// Time the writer needs to program or store `length` bytes.
[[nodiscard]] constexpr uint32_t TransferLimitMs(uint32_t length) { return length / 52 + 5000; }

// Bulk data after a writer packet goes 128 bytes a report.
inline constexpr uint32_t kWriterPayload = 128;

// A writer gives up a bulk transfer it has not received whole once this long passes without a
// report after the last one it took (or, for a store that prepares first, after its settle
// time), and takes the next report as a packet again. Without that a lost data report would
// leave it taking every later packet as data. An assumption of this library and of the virtual
// writer until the hardware's own figure is known; the library waits it out after any data
// report that was refused or came back short.
inline constexpr uint32_t kUnfinishedTransferDropMs = 1000;

// What the firmware-update request updates (UpdateAddress).
inline constexpr uint8_t kUpdateWriterFirmware = 0x86;
inline constexpr uint8_t kUpdateSubControllerFirmware = 0x8A;

// One request type per command. Each names its key, builds its packet with Encode(token) and
// states its answer: ReplyLimitMs() for a status reply, ReplyBytes() for a feature read, or
// neither. Requests followed by bulk data return it from Payload().
namespace cmd {

// Answered by a FirmwareReply.
struct QueryFirmware {
  static constexpr CommandKey kKey{0x04, 0x0A};
  static constexpr uint32_t kReplyBytes = kFirmwareReplyBytes;
  [[nodiscard]] uint32_t ReplyBytes() const { return kReplyBytes; }
  [[nodiscard]] auto Encode(uint8_t token) const { return EncodeHeader({kKey}, token); }
};

// Restarts the writer as its boot loader; nothing answers.
struct WriterFirmwareUpdate {
  static constexpr CommandKey kKey{0x01, 0x09};
  [[nodiscard]] std::array<uint8_t, 64> Encode(uint8_t token) const {
    std::array<uint8_t, 64> p{};
    const auto head = EncodeHeader({kKey, UpdateAddress(kUpdateWriterFirmware)}, token);
    std::copy(head.begin(), head.end(), p.begin());
    return p;
  }
};

// Puts the sub-controller into its update; answered through SubControllerStatus.
struct SubControllerFirmwareUpdate {
  static constexpr CommandKey kKey = WriterFirmwareUpdate::kKey;
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeRelayPacket({kKey, UpdateAddress(kUpdateSubControllerFirmware)}, token, {});
  }
};

// Answered by the sub-controller's state (DecodeSubStatus).
struct SubControllerStatus {
  static constexpr CommandKey kKey{0x04, 0x0B};
  static constexpr uint32_t kReplyBytes = kSubStatusBytes;
  [[nodiscard]] uint32_t ReplyBytes() const { return kReplyBytes; }
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeRelayPacket({kKey, 0, kReplyBytes}, token, {});
  }
};

// Passes up to 112 bytes to the sub-controller; answered through SubControllerStatus.
struct RelayToSubController {
  static constexpr CommandKey kKey{0x03, 0x06};
  std::span<const uint8_t> bytes;
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeRelayPacket({kKey, 0, static_cast<uint32_t>(bytes.size())}, token, bytes);
  }
};

// The part's ID value and connect fields (EncodeConnectPacket). Status 0 connected, 3 no
// response, 5 ID fail, 6 locked.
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
  [[nodiscard]] auto Encode(uint8_t token) const {
    return EncodeConnectPacket({kKey, idValue}, {targetParams, optionFormat, eraseFlag}, token);
  }
};

struct EndTarget {
  static constexpr CommandKey kKey{0x07, 0x02};
  [[nodiscard]] uint32_t ReplyLimitMs() const { return kShortReplyMs; }
  [[nodiscard]] auto Encode(uint8_t token) const { return EncodeHeader({kKey}, token); }
};

// Answered by the chip's ID (DecodeTargetId).
struct ReadTargetId {
  static constexpr CommandKey kKey{0x04, 0x09};
  static constexpr uint32_t kReplyBytes = kTargetIdBytes;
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
