#pragma once
// The serial number text as the record and the writer hold it: one byte per character,
// unused bytes 0xFF.
#include <QString>
#include <array>
#include <cstdint>
#include <span>

namespace tolvarex::app {

constexpr size_t kSerialTextBytes = 12;

// Characters U+0001..U+00FE become their Latin-1 byte; anything else (0xFF would end the
// text, wider characters have no single byte) becomes '?'. At most 12 characters count.
[[nodiscard]] std::array<uint8_t, kSerialTextBytes> SerialBytesFromText(const QString& text);

// Bytes up to the first 0xFF or 12 bytes, one Latin-1 character each. A 0 byte also ends the
// text: a zero-filled record shows empty instead of as twelve unprintable characters.
[[nodiscard]] QString TextFromSerialBytes(std::span<const uint8_t> bytes);

}  // namespace tolvarex::app
