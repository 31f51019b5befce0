#pragma once
// The corrections the off-line settings take before a download, as plain functions: the
// production limit, the serial number's flash address and its text. Each correction is
// returned so that the caller can tell the operator; nothing is refused.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarex::front {

inline constexpr uint32_t kMaxCounterLimit = 65535;
inline constexpr uint32_t kSerialBytes = 16;    // serial number as the writer puts it in flash
inline constexpr size_t kSerialTextBytes = 12;  // its text part in the record

enum class SettingFix {
  kMaxCounterClamped,   // above 65535
  kAddressBeyondFlash,  // the 16 bytes would end past the flash
  kAddressCrossesPage,  // the 16 bytes would run into the next page
  kAddressUnaligned,    // not a multiple of 4
  kTextCut,             // more than the 12 bytes hold; from and to count characters
  kTextCharReplaced,    // a character the code page cannot hold became '?'
};

struct Correction {
  SettingFix fix;
  uint64_t from;
  uint64_t to;
};

// One line saying why, e.g. "the 16 serial bytes must fit in the flash".
[[nodiscard]] const char* CorrectionReason(SettingFix fix);

// At most 65535.
[[nodiscard]] uint16_t FitMaxCounter(uint64_t requested, std::vector<Correction>& corrections);

// Rules in order: beyond FlashSize - 16 gives FlashSize - 16; an offset in its page above
// PageSize - 16 moves back to the page's last 16 bytes; then, when complete (a number given
// whole: the window's field left or confirmed, a command-line value) or after any correction,
// the two lowest bits are cleared. A flash or page smaller than 16 bytes skips its rule.
[[nodiscard]] uint32_t FitSerialAddress(uint32_t requested, uint32_t flashSize, uint32_t pageSize,
                                        bool complete, std::vector<Correction>& corrections);

// UTF-8 text to the record's 12 bytes, unused bytes 0xFF: code points U+0001..U+00FE are
// their byte, anything else (0xFF would end the text, wider characters have no single byte,
// malformed UTF-8) is '?'. Characters past the twelfth are cut.
[[nodiscard]] std::array<uint8_t, kSerialTextBytes> FitSerialText(
    std::string_view utf8, std::vector<Correction>& corrections);

// UTF-8 text to the record's 12 bytes in `codePage` (an iconv name such as "CP936", the code
// page of the project texts), unused bytes 0xFF. A character the code page cannot hold, whose
// code has a 0x00 or 0xFF byte (either would end the text), or malformed UTF-8 is '?'. A
// character whose code no longer fits into the 12 bytes is cut with all that follow; a
// two-byte code is never split. An unknown code page holds ASCII only.
[[nodiscard]] std::array<uint8_t, kSerialTextBytes> FitSerialText(
    std::string_view utf8, const std::string& codePage, std::vector<Correction>& corrections);

// The first image byte other than 0xFF among the 16 serial bytes at `address`: what writing
// the serial number there would replace. nullopt when they replace only empty flash (0xFF) or
// lie beyond the image.
struct SerialOverlap {
  uint32_t address;
  uint8_t value;
};
[[nodiscard]] std::optional<SerialOverlap> SerialOverImage(std::span<const uint8_t> image,
                                                           uint32_t address);

// A code page named as an operator gives it (digits alone as "936", or a name as "GBK" or
// "windows-1252") as the iconv name the converters take ("CP936"), when this system converts
// it both ways; nullopt otherwise.
[[nodiscard]] std::optional<std::string> CodePageName(std::string_view given);

// The record's bytes up to the first 0xFF or 0x00 byte, from `codePage` to UTF-8. A byte
// sequence the code page does not define (a two-byte code cut at the end included) is '?'.
[[nodiscard]] std::string SerialTextToUtf8(std::span<const uint8_t> bytes,
                                           const std::string& codePage);

}  // namespace tolvarex::front
