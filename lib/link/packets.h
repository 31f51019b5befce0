#pragma once
// Byte layouts of everything the library sends to the writer, its boot loader and its
// sub-controller relay. Multi-byte fields of writer packets are little-endian; the boot
// loader's and the sub-controller's own fields are big-endian.
#include <array>
#include <cstdint>
#include <span>

namespace tolvarex::link {

inline constexpr uint8_t kPacketLead = 0x55;
inline constexpr uint16_t kWriterProductId = 0x0326;
inline constexpr uint16_t kBootLoaderProductId = 0x030B;

struct Command {
  uint8_t code;
  uint8_t group;
  uint32_t address = 0;
  uint32_t count = 0;
  uint16_t sum = 0;
};

// The 16-byte command packet: lead, token, code, group, address, count, sum, two zeros.
[[nodiscard]] std::array<uint8_t, 16> EncodeCommand(const Command& command, uint8_t token);

// The 18-byte target-connect packet (code 0x07, group 0x01).
[[nodiscard]] std::array<uint8_t, 18> EncodeConnect(uint8_t token, uint32_t idValue,
                                                    const std::array<uint8_t, 4>& targetParams,
                                                    uint8_t optionFormat, uint8_t eraseFlag);

// The 64-byte request that restarts the writer into its boot loader.
[[nodiscard]] std::array<uint8_t, 64> EncodeFirmwareUpdateRequest(uint8_t token);

// A 128-byte sub-controller packet: writer header, count at 8, byte 12 = 1 and up to 112 relayed
// bytes from 16. byte5 carries the request's 0x8A (0 for the other packets). Extra relay bytes
// beyond 112 are not copied.
inline constexpr uint32_t kRelayPieceMax = 112;
[[nodiscard]] std::array<uint8_t, 128> EncodeRelayPacket(uint8_t token, uint8_t code, uint8_t group,
                                                         uint8_t byte5, uint32_t count,
                                                         std::span<const uint8_t> relay);

// Boot loader blocks: no lead byte or token. The start block carries the image length as 24-bit
// and its byte sum as 16-bit big-endian numbers; the others are one command byte.
inline constexpr uint8_t kBootStart = 0x33;
inline constexpr uint8_t kBootImageDone = 0x22;
inline constexpr uint8_t kBootRestart = 0x44;
[[nodiscard]] std::array<uint8_t, 64> EncodeBootStart(uint32_t imageLength, uint16_t imageSum);
[[nodiscard]] std::array<uint8_t, 64> EncodeBootBlock(uint8_t command);

}  // namespace tolvarex::link
