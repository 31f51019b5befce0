#pragma once
// The byte layouts of the writer protocol, built and read by small functions over byte spans:
// the report framing, the 16-byte command packet and the layouts that give its fields other
// meanings (connect, firmware update, sub-controller relay), the boot loader's blocks, the
// status report and the answers read by feature report. The library encodes requests and
// decodes answers, the virtual writer the other way round; neither reads a packet byte by its
// offset. Every decoder checks its offsets against the bytes it is given and answers nullopt
// when they are too few; the fields it does not interpret (zero in every packet the library
// sends) come back as spans into the bytes, for a strict reader to judge; so a decoder refuses
// to compile on a temporary array or vector, whose bytes would be gone before the spans are read.
//
// Multi-byte fields of writer packets are little-endian; the boot loader's and the
// sub-controller's own fields are big-endian. No command code is spelled here: the command
// table (protocol.h) names them.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/bytes.h"

namespace tolvarex::link {

// ---- Report framing: the report ID byte, then the report's data (see hid.h).

inline constexpr uint8_t kWriterReportId = 0;
inline constexpr size_t kReportIdBytes = 1;

// nullopt for an empty buffer.
[[nodiscard]] inline std::optional<uint8_t> ReportIdOf(std::span<const uint8_t> report) {
  if (report.empty()) return std::nullopt;
  return report.front();
}
// Everything after the ID; empty for an empty buffer.
[[nodiscard]] inline std::span<const uint8_t> ReportData(std::span<const uint8_t> report) {
  return report.subspan(std::min(report.size(), kReportIdBytes));
}
[[nodiscard]] inline std::span<uint8_t> MutableReportData(std::span<uint8_t> report) {
  return report.subspan(std::min(report.size(), kReportIdBytes));
}

// True for an empty span too.
[[nodiscard]] inline bool AllZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// ---- The command packet: lead, token, code, group, address, count, sum, two zeros.

inline constexpr uint8_t kPacketLead = 0x55;
inline constexpr size_t kCommandPacketSize = 16;

struct CommandKey {
  uint8_t code = 0;
  uint8_t group = 0;
  bool operator==(const CommandKey&) const = default;
};

struct CommandHeader {
  CommandKey key;
  uint32_t address = 0;
  uint32_t count = 0;
  uint16_t sum = 0;
};

namespace packet_layout {
inline constexpr size_t kToken = 1;
inline constexpr size_t kCode = 2;
inline constexpr size_t kGroup = 3;
inline constexpr size_t kAddress = 4;
inline constexpr size_t kCount = 8;
// Where the fields common to every layout end: the connect packet and the relay packet put
// their own fields here instead of the sum.
inline constexpr size_t kCommonEnd = 12;
inline constexpr size_t kSum = 12;
inline constexpr size_t kReserved = 14;
}  // namespace packet_layout

[[nodiscard]] inline std::array<uint8_t, kCommandPacketSize> EncodeHeader(
    const CommandHeader& header, uint8_t token) {
  namespace at = packet_layout;
  std::array<uint8_t, kCommandPacketSize> p{};
  p[0] = kPacketLead;
  p[at::kToken] = token;
  p[at::kCode] = header.key.code;
  p[at::kGroup] = header.key.group;
  StoreLe32(p, at::kAddress, header.address);
  StoreLe32(p, at::kCount, header.count);
  StoreLe16(p, at::kSum, header.sum);
  return p;
}

// A command packet as the writer reads it.
struct CommandPacket {
  uint8_t token = 0;
  CommandHeader header;
  uint16_t reserved = 0;           // bytes 14 and 15
  std::span<const uint8_t> after;  // everything after the 16 bytes
};

// nullopt when the bytes are fewer than a packet or do not start with the lead.
[[nodiscard]] inline std::optional<CommandPacket> DecodeCommandPacket(
    std::span<const uint8_t> bytes) {
  namespace at = packet_layout;
  if (bytes.size() < kCommandPacketSize || bytes[0] != kPacketLead) return std::nullopt;
  CommandPacket packet;
  packet.token = bytes[at::kToken];
  packet.header.key = {bytes[at::kCode], bytes[at::kGroup]};
  packet.header.address = LoadLe32(bytes, at::kAddress);
  packet.header.count = LoadLe32(bytes, at::kCount);
  packet.header.sum = LoadLe16(bytes, at::kSum);
  packet.reserved = LoadLe16(bytes, at::kReserved);
  packet.after = bytes.subspan(kCommandPacketSize);
  return packet;
}
template <size_t N>
void DecodeCommandPacket(std::array<uint8_t, N>&&) = delete;
void DecodeCommandPacket(std::vector<uint8_t>&&) = delete;

// ---- The connect packet: the address is the part's ID value; its target parameters, option
// format and the erase flag stand where the sum and the two zeros stand in other packets.

inline constexpr size_t kConnectPacketSize = 18;

struct ConnectFields {
  std::array<uint8_t, 4> targetParams{};
  uint8_t optionFormat = 0;
  uint8_t eraseFlag = 0;
};

namespace connect_layout {
inline constexpr size_t kTargetParams = packet_layout::kCommonEnd;
inline constexpr size_t kOptionFormat = 16;
inline constexpr size_t kEraseFlag = 17;
}  // namespace connect_layout

[[nodiscard]] inline std::array<uint8_t, kConnectPacketSize> EncodeConnectPacket(
    const CommandHeader& header, const ConnectFields& fields, uint8_t token) {
  namespace at = connect_layout;
  std::array<uint8_t, kConnectPacketSize> p{};
  const auto head = EncodeHeader(header, token);
  std::copy_n(head.begin(), packet_layout::kCommonEnd, p.begin());
  std::copy(fields.targetParams.begin(), fields.targetParams.end(), p.begin() + at::kTargetParams);
  p[at::kOptionFormat] = fields.optionFormat;
  p[at::kEraseFlag] = fields.eraseFlag;
  return p;
}

struct ConnectPacket {
  ConnectFields fields;
  std::span<const uint8_t> after;  // everything after the erase flag
};

// nullopt when the bytes are fewer than a connect packet.
[[nodiscard]] inline std::optional<ConnectPacket> DecodeConnectPacket(
    std::span<const uint8_t> bytes) {
  namespace at = connect_layout;
  if (bytes.size() < kConnectPacketSize) return std::nullopt;
  ConnectPacket packet;
  const auto params = bytes.subspan(at::kTargetParams, packet.fields.targetParams.size());
  std::copy(params.begin(), params.end(), packet.fields.targetParams.begin());
  packet.fields.optionFormat = bytes[at::kOptionFormat];
  packet.fields.eraseFlag = bytes[at::kEraseFlag];
  packet.after = bytes.subspan(kConnectPacketSize);
  return packet;
}
template <size_t N>
void DecodeConnectPacket(std::array<uint8_t, N>&&) = delete;
void DecodeConnectPacket(std::vector<uint8_t>&&) = delete;

// ---- The firmware-update request names what is updated in byte 5, the address field's second
// byte; the address field's other bytes are zero.

[[nodiscard]] constexpr uint32_t UpdateAddress(uint8_t target) { return uint32_t{target} << 8; }
[[nodiscard]] constexpr uint8_t UpdateTargetOf(uint32_t address) {
  return static_cast<uint8_t>(address >> 8);
}

// ---- Sub-controller packets: 128 bytes, the header's first 12, byte 12 = 1 (the relay mark),
// bytes 13 to 15 zero, then up to 112 relayed bytes from offset 16.

inline constexpr size_t kRelayPacketSize = 128;
inline constexpr uint32_t kRelayPieceMax = 112;
inline constexpr uint8_t kRelayMark = 1;

namespace relay_layout {
inline constexpr size_t kMark = packet_layout::kCommonEnd;
inline constexpr size_t kPadding = 13;
inline constexpr size_t kData = 16;
}  // namespace relay_layout

// Relayed bytes beyond 112 are not copied; the count stays as the header gives it.
[[nodiscard]] inline std::array<uint8_t, kRelayPacketSize> EncodeRelayPacket(
    const CommandHeader& header, uint8_t token, std::span<const uint8_t> relay) {
  std::array<uint8_t, kRelayPacketSize> p{};
  const auto head = EncodeHeader(header, token);
  std::copy_n(head.begin(), packet_layout::kCommonEnd, p.begin());
  p[relay_layout::kMark] = kRelayMark;
  std::copy_n(relay.begin(), std::min<size_t>(relay.size(), kRelayPieceMax),
              p.begin() + relay_layout::kData);
  return p;
}

struct RelayFields {
  uint8_t mark = 0;
  std::span<const uint8_t> padding;  // bytes 13 to 15
  std::span<const uint8_t> data;     // everything from offset 16: the relayed bytes, then zeros
};

// nullopt when the bytes are fewer than a command packet.
[[nodiscard]] inline std::optional<RelayFields> DecodeRelayFields(std::span<const uint8_t> bytes) {
  namespace at = relay_layout;
  if (bytes.size() < at::kData) return std::nullopt;
  return RelayFields{bytes[at::kMark], bytes.subspan(at::kPadding, at::kData - at::kPadding),
                     bytes.subspan(at::kData)};
}
template <size_t N>
void DecodeRelayFields(std::array<uint8_t, N>&&) = delete;
void DecodeRelayFields(std::vector<uint8_t>&&) = delete;

// The sub-controller answers its status read with two lead bytes and a state byte.
inline constexpr std::array<uint8_t, 2> kSubStatusLead{0xA5, 0x5A};
inline constexpr size_t kSubStatusBytes = 3;
inline constexpr uint8_t kSubReady = 0x00;
inline constexpr uint8_t kSubAccepted = 0x41;

[[nodiscard]] inline std::array<uint8_t, kSubStatusBytes> EncodeSubStatus(uint8_t state) {
  return {kSubStatusLead[0], kSubStatusLead[1], state};
}
// The state; nullopt when the bytes are too few or do not start with the lead.
[[nodiscard]] inline std::optional<uint8_t> DecodeSubStatus(std::span<const uint8_t> bytes) {
  if (bytes.size() < kSubStatusBytes ||
      !std::equal(kSubStatusLead.begin(), kSubStatusLead.end(), bytes.begin())) {
    return std::nullopt;
  }
  return bytes[kSubStatusLead.size()];
}

// Relayed to the sub-controller: a 15-byte image header (lead, then the image length as a
// 32-bit and its byte sum as a 16-bit big-endian number at 7 and 11) and a 3-byte end.
inline constexpr std::array<uint8_t, 3> kSubImageHeaderLead{0x5A, 0xA5, 0x80};
inline constexpr size_t kSubImageHeaderSize = 15;
inline constexpr std::array<uint8_t, 3> kSubImageEnd{0x5A, 0xA5, 0x88};

struct SubImageHeader {
  uint32_t length = 0;
  uint16_t sum = 0;
};

namespace sub_image_layout {
inline constexpr size_t kLength = 7;
inline constexpr size_t kSum = 11;
}  // namespace sub_image_layout

[[nodiscard]] inline std::array<uint8_t, kSubImageHeaderSize> EncodeSubImageHeader(
    const SubImageHeader& header) {
  std::array<uint8_t, kSubImageHeaderSize> p{};
  std::copy(kSubImageHeaderLead.begin(), kSubImageHeaderLead.end(), p.begin());
  StoreBe32(p, sub_image_layout::kLength, header.length);
  StoreBe16(p, sub_image_layout::kSum, header.sum);
  return p;
}
// nullopt unless the bytes are exactly an image header.
[[nodiscard]] inline std::optional<SubImageHeader> DecodeSubImageHeader(
    std::span<const uint8_t> bytes) {
  if (bytes.size() != kSubImageHeaderSize ||
      !std::equal(kSubImageHeaderLead.begin(), kSubImageHeaderLead.end(), bytes.begin())) {
    return std::nullopt;
  }
  return SubImageHeader{LoadBe32(bytes, sub_image_layout::kLength),
                        LoadBe16(bytes, sub_image_layout::kSum)};
}
[[nodiscard]] inline bool IsSubImageEnd(std::span<const uint8_t> bytes) {
  return std::equal(bytes.begin(), bytes.end(), kSubImageEnd.begin(), kSubImageEnd.end());
}

// ---- Boot loader blocks: 64 bytes, no lead byte or token. The start block carries the image
// length as a 24-bit and its byte sum as a 16-bit big-endian number after three zeros; the
// others are one command byte. After the image-done block the boot loader answers the received
// bytes' sum (2 bytes, big-endian) by feature read.

inline constexpr uint32_t kBootPayload = 64;
inline constexpr uint8_t kBootStart = 0x33;
inline constexpr uint8_t kBootImageDone = 0x22;
inline constexpr uint8_t kBootRestart = 0x44;

namespace boot_layout {
inline constexpr size_t kReserved = 1;
inline constexpr size_t kLength = 4;
inline constexpr size_t kSum = 7;
inline constexpr size_t kStartEnd = 9;
}  // namespace boot_layout

[[nodiscard]] inline std::array<uint8_t, kBootPayload> EncodeBootStart(uint32_t imageLength,
                                                                       uint16_t imageSum) {
  namespace at = boot_layout;
  std::array<uint8_t, kBootPayload> p{};
  p[0] = kBootStart;
  p[at::kLength] = static_cast<uint8_t>(imageLength >> 16);
  StoreBe16(p, at::kLength + 1, static_cast<uint16_t>(imageLength));
  StoreBe16(p, at::kSum, imageSum);
  return p;
}

[[nodiscard]] inline std::array<uint8_t, kBootPayload> EncodeBootBlock(uint8_t command) {
  std::array<uint8_t, kBootPayload> p{};
  p[0] = command;
  return p;
}

struct BootBlock {
  uint8_t command = 0;
  uint32_t imageLength = 0;           // start blocks only
  uint16_t imageSum = 0;              // start blocks only
  std::span<const uint8_t> reserved;  // the three zeros of a start block; empty for the others
  std::span<const uint8_t> after;     // everything after the command's own bytes
};

// nullopt when the bytes are fewer than a start block's fields, whatever the command byte.
[[nodiscard]] inline std::optional<BootBlock> DecodeBootBlock(std::span<const uint8_t> bytes) {
  namespace at = boot_layout;
  if (bytes.size() < at::kStartEnd) return std::nullopt;
  BootBlock block;
  block.command = bytes[0];
  if (block.command != kBootStart) {
    block.after = bytes.subspan(1);
    return block;
  }
  block.imageLength = (uint32_t{bytes[at::kLength]} << 16) | LoadBe16(bytes, at::kLength + 1);
  block.imageSum = LoadBe16(bytes, at::kSum);
  block.reserved = bytes.subspan(at::kReserved, at::kLength - at::kReserved);
  block.after = bytes.subspan(at::kStartEnd);
  return block;
}
template <size_t N>
void DecodeBootBlock(std::array<uint8_t, N>&&) = delete;
void DecodeBootBlock(std::vector<uint8_t>&&) = delete;

inline constexpr size_t kBootSumBytes = 2;

[[nodiscard]] inline std::array<uint8_t, kBootSumBytes> EncodeBootSum(uint16_t sum) {
  std::array<uint8_t, kBootSumBytes> p{};
  StoreBe16(p, 0, sum);
  return p;
}
[[nodiscard]] inline std::optional<uint16_t> DecodeBootSum(std::span<const uint8_t> bytes) {
  if (bytes.size() < kBootSumBytes) return std::nullopt;
  return LoadBe16(bytes, 0);
}

// ---- The status report (an input report): report ID, the packet's token echoed, its code, and
// the 16-bit status, little-endian; the rest of the report is zero.

inline constexpr size_t kStatusReportBytes = 5;  // report ID included

struct StatusReport {
  uint8_t token = 0;
  uint8_t code = 0;
  uint16_t status = 0;
};

namespace status_layout {
inline constexpr size_t kToken = 1;
inline constexpr size_t kCode = 2;
inline constexpr size_t kStatus = 3;
}  // namespace status_layout

[[nodiscard]] inline std::array<uint8_t, kStatusReportBytes> EncodeStatusReport(
    const StatusReport& report) {
  namespace at = status_layout;
  std::array<uint8_t, kStatusReportBytes> p{};
  p[0] = kWriterReportId;
  p[at::kToken] = report.token;
  p[at::kCode] = report.code;
  StoreLe16(p, at::kStatus, report.status);
  return p;
}
// nullopt when the report is shorter than a status.
[[nodiscard]] inline std::optional<StatusReport> DecodeStatusReport(
    std::span<const uint8_t> report) {
  namespace at = status_layout;
  if (report.size() < kStatusReportBytes) return std::nullopt;
  return StatusReport{report[at::kToken], report[at::kCode], LoadLe16(report, at::kStatus)};
}

// ---- Answers read by feature report.

// Firmware version (32-bit), sub-controller version (16-bit), a zero, the core support byte.
inline constexpr size_t kFirmwareReplyBytes = 8;

struct FirmwareReply {
  uint32_t version = 0;
  uint16_t subVersion = 0;
  uint8_t coreSupport = 0;
};

namespace firmware_layout {
inline constexpr size_t kVersion = 0;
inline constexpr size_t kSubVersion = 4;
inline constexpr size_t kCoreSupport = 7;
}  // namespace firmware_layout

[[nodiscard]] inline std::array<uint8_t, kFirmwareReplyBytes> EncodeFirmwareReply(
    const FirmwareReply& reply) {
  namespace at = firmware_layout;
  std::array<uint8_t, kFirmwareReplyBytes> p{};
  StoreLe32(p, at::kVersion, reply.version);
  StoreLe16(p, at::kSubVersion, reply.subVersion);
  p[at::kCoreSupport] = reply.coreSupport;
  return p;
}
[[nodiscard]] inline std::optional<FirmwareReply> DecodeFirmwareReply(
    std::span<const uint8_t> bytes) {
  namespace at = firmware_layout;
  if (bytes.size() < kFirmwareReplyBytes) return std::nullopt;
  return FirmwareReply{LoadLe32(bytes, at::kVersion), LoadLe16(bytes, at::kSubVersion),
                       bytes[at::kCoreSupport]};
}

// The chip's 32-bit ID, little-endian.
inline constexpr size_t kTargetIdBytes = 4;

[[nodiscard]] inline std::array<uint8_t, kTargetIdBytes> EncodeTargetId(uint32_t idValue) {
  std::array<uint8_t, kTargetIdBytes> p{};
  StoreLe32(p, 0, idValue);
  return p;
}
[[nodiscard]] inline std::optional<uint32_t> DecodeTargetId(std::span<const uint8_t> bytes) {
  if (bytes.size() < kTargetIdBytes) return std::nullopt;
  return LoadLe32(bytes, 0);
}

}  // namespace tolvarex::link
