/*
 * Fits requested offline settings (a maximum count, a serial address and a serial text) into what
 * the chip allows. Each change is recorded as a Correction holding the fix kind, the value before
 * it and the value after it, so a caller can report it with the text CorrectionReason returns. The
 * Fit functions only append to the caller's vector and never clear it. FitSerialText decodes UTF-8
 * with NextCodePoint and stores one byte per character.
 */
#include "project/offline_settings.h"

namespace tolvarex {
namespace {

// Next code point of UTF-8 text from at, or 0xFFFFFFFF for a malformed sequence (one byte
// is then consumed, so a bad byte costs one character).
uint32_t NextCodePoint(std::string_view text, size_t& at) {
  // The lead byte decides the sequence length and its payload bits; e.g. 0xC3 0xA9 gives length 2
  // and value (0x03 << 6) | 0x29 = 0xE9.
  const auto lead = static_cast<uint8_t>(text[at]);
  size_t length = 0;
  uint32_t value = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07u;
  } else {
    ++at;
    return 0xFFFFFFFFu;
  }
  // A sequence cut off by the end of the text counts as malformed.
  if (at + length > text.size()) {
    ++at;
    return 0xFFFFFFFFu;
  }
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return 0xFFFFFFFFu;
    }
    value = (value << 6) | (next & 0x3Fu);
  }
  // The position moves past the whole sequence only after every continuation byte has checked out.
  at += length;
  return value;
}

}  // namespace

const char* CorrectionReason(SettingFix fix) {
  switch (fix) {
    case SettingFix::kMaxCounterClamped:
      return "the maximum count is at most 65535";
    case SettingFix::kAddressBeyondFlash:
      return "the 16 serial bytes must fit in the flash";
    case SettingFix::kAddressCrossesPage:
      return "the 16 serial bytes must not cross into the next page";
    case SettingFix::kAddressUnaligned:
      return "the serial address must be a multiple of 4";
    case SettingFix::kTextCut:
      return "the serial text holds at most 12 characters";
    case SettingFix::kTextCharReplaced:
      return "a character without a single byte became '?'";
  }
  return "";
}

uint16_t FitMaxCounter(uint64_t requested, std::vector<Correction>& corrections) {
  // A request above the limit, e.g. 70000, is recorded with 70000 as the value before and the
  // limit as the value after.
  if (requested <= kMaxCounterLimit) return static_cast<uint16_t>(requested);
  corrections.push_back({SettingFix::kMaxCounterClamped, requested, kMaxCounterLimit});
  return static_cast<uint16_t>(kMaxCounterLimit);
}

uint32_t FitSerialAddress(uint32_t requested, uint32_t flashSize, uint32_t pageSize, bool complete,
                          std::vector<Correction>& corrections) {
  uint32_t v = requested;
  bool corrected = false;
  const auto correct = [&](SettingFix fix, uint32_t to) {
    corrections.push_back({fix, v, to});
    v = to;
    corrected = true;
  };
  // The steps run in a fixed order: end of flash, then page crossing, then alignment. Each
  // correction records v as the earlier step left it. The size guard keeps flashSize -
  // kSerialBytes from wrapping, and a smaller flash skips the check.
  if (flashSize >= kSerialBytes && v > flashSize - kSerialBytes) {
    correct(SettingFix::kAddressBeyondFlash, flashSize - kSerialBytes);
  }
  // The guard also skips a zero page size, which would otherwise divide by zero. With a 256-byte
  // page and 16 serial bytes, 250 gives 250 % 256 = 250 > 240, so v becomes 256 * 1 - 16 = 240.
  if (pageSize >= kSerialBytes && v % pageSize > pageSize - kSerialBytes) {
    correct(SettingFix::kAddressCrossesPage, pageSize * (v / pageSize + 1) - kSerialBytes);
  }
  // A corrected address is written back as eight digits, so it is complete from then on.
  if ((complete || corrected) && v % 4 != 0) correct(SettingFix::kAddressUnaligned, v & ~3u);
  return v;
}

std::array<uint8_t, kSerialTextBytes> FitSerialText(std::string_view utf8,
                                                    std::vector<Correction>& corrections) {
  std::array<uint8_t, kSerialTextBytes> bytes;
  // Bytes past the last character stay 0xFF.
  bytes.fill(0xFF);
  size_t at = 0;
  size_t count = 0;
  // The loop runs past the last stored byte so that count holds the full character count for the
  // kTextCut record.
  while (at < utf8.size()) {
    const uint32_t c = NextCodePoint(utf8, at);
    if (count < kSerialTextBytes) {
      // Code point 0, anything above 0xFE and the malformed marker all become '?'. Each one gets
      // its own correction holding the code point, but only among the first kSerialTextBytes
      // characters.
      const bool single = c >= 0x01 && c <= 0xFE;
      if (!single) corrections.push_back({SettingFix::kTextCharReplaced, c, '?'});
      bytes[count] = single ? static_cast<uint8_t>(c) : static_cast<uint8_t>('?');
    }
    ++count;
  }
  if (count > kSerialTextBytes)
    corrections.push_back({SettingFix::kTextCut, count, kSerialTextBytes});
  return bytes;
}

}  // namespace tolvarex
