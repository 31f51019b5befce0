/*
 * Lays out the fixed-size byte arrays sent to the writer, its boot loader and its sub-controller
 * relay. Every array starts zeroed, so any byte not written is 0. Writer packets start with the
 * lead byte and the caller's token. Connect reuses the command header, and the boot blocks carry
 * neither lead nor token.
 */
#include "link/packets.h"

#include <algorithm>

#include "core/bytes.h"

namespace tolvarex::link {

std::array<uint8_t, 16> EncodeCommand(const Command& command, uint8_t token) {
  std::array<uint8_t, 16> p{};
  p[0] = kPacketLead;
  p[1] = token;
  p[2] = command.code;
  p[3] = command.group;
  // The address goes in bytes 4 to 7, the count in 8 to 11 and the sum in 12 and 13, leaving 14
  // and 15 zero.
  StoreLe32(p, 4, command.address);
  StoreLe32(p, 8, command.count);
  StoreLe16(p, 12, command.sum);
  return p;
}

std::array<uint8_t, 18> EncodeConnect(uint8_t token, uint32_t idValue,
                                      const std::array<uint8_t, 4>& targetParams,
                                      uint8_t optionFormat, uint8_t eraseFlag) {
  std::array<uint8_t, 18> p{};
  const auto head = EncodeCommand({.code = 0x07, .group = 0x01, .address = idValue}, token);
  // Keeps only the lead, token, code, group, idValue as address and the zero count. The sum bytes
  // are dropped because targetParams fill bytes 12 to 15.
  std::copy_n(head.begin(), 12, p.begin());
  std::copy(targetParams.begin(), targetParams.end(), p.begin() + 12);
  p[16] = optionFormat;
  p[17] = eraseFlag;
  return p;
}

std::array<uint8_t, 64> EncodeFirmwareUpdateRequest(uint8_t token) {
  std::array<uint8_t, 64> p{};
  p[0] = kPacketLead;
  p[1] = token;
  p[2] = 0x01;
  p[3] = 0x09;
  p[5] = 0x86;
  return p;
}

std::array<uint8_t, 128> EncodeRelayPacket(uint8_t token, uint8_t code, uint8_t group,
                                           uint8_t byte5, uint32_t count,
                                           std::span<const uint8_t> relay) {
  std::array<uint8_t, 128> p{};
  p[0] = kPacketLead;
  p[1] = token;
  p[2] = code;
  p[3] = group;
  p[5] = byte5;
  StoreLe32(p, 8, count);
  p[12] = 1;
  // The relay is cut at 112 bytes, and 16 + 112 fills all 128 bytes.
  std::copy_n(relay.begin(), std::min<size_t>(relay.size(), kRelayPieceMax), p.begin() + 16);
  return p;
}

std::array<uint8_t, 64> EncodeBootStart(uint32_t imageLength, uint16_t imageSum) {
  std::array<uint8_t, 64> p{};
  p[0] = kBootStart;
  // The length is stored big-endian in bytes 4 to 6, so 0x012345 becomes 01 23 45. Any bits above
  // 24 are lost.
  p[4] = static_cast<uint8_t>(imageLength >> 16);
  p[5] = static_cast<uint8_t>(imageLength >> 8);
  p[6] = static_cast<uint8_t>(imageLength);
  StoreBe16(p, 7, imageSum);
  return p;
}

std::array<uint8_t, 64> EncodeBootBlock(uint8_t command) {
  // Only byte 0 carries meaning. The other 63 bytes stay zero.
  std::array<uint8_t, 64> p{};
  p[0] = command;
  return p;
}

}  // namespace tolvarex::link
