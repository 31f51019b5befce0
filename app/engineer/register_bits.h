#pragma once
// How a register's view bytes and its bits correspond. A view shows the register most
// significant byte first and bit 0 of a byte is the lowest of its eight bits, so for a 4-byte
// register bit k of view byte j is register bit 24 + k - 8j. A shorter register shows its low
// bytes the same way: bit k of byte j is register bit 8 * (size - 1 - j) + k.
#include <cstdint>
#include <span>
#include <vector>

namespace tolvarex::app {

inline constexpr uint32_t kMaxBitRegisterBytes = 4;

// -1 when byte lies outside a register of `size` bytes (size above 4 counts as 4).
[[nodiscard]] int RegisterBit(uint32_t size, uint32_t byte, int bit);

// Bit n of the result is register bit n; bytes beyond the fourth are ignored.
[[nodiscard]] uint32_t BitsFromBytes(std::span<const uint8_t> viewBytes);

// The view bytes of a `size`-byte register (0 to 4) holding `bits`.
[[nodiscard]] std::vector<uint8_t> BytesFromBits(uint32_t bits, uint32_t size);

// Indexes where the two differ, up to the shorter length.
[[nodiscard]] std::vector<uint32_t> DifferingBytes(std::span<const uint8_t> a,
                                                   std::span<const uint8_t> b);

// Register bits that differ between two views of one register; only bytes both views hold
// take part, so an empty view differs nowhere.
[[nodiscard]] uint32_t DifferingBits(std::span<const uint8_t> set, std::span<const uint8_t> now);

}  // namespace tolvarex::app
