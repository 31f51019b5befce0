/*
 * Fits the operator's off-line settings into what the record can hold, appending a Correction for
 * each change instead of refusing the value. UTF-8 text is walked one code point at a time with
 * NextCodePoint. The code-page overload converts each character on its own through SerialCode, so
 * one bad character becomes '?' without spoiling its neighbours. SerialTextToUtf8 goes back from
 * record bytes to UTF-8, and CodePageName checks a name before either converter is built from it.
 */
#include "front/offline_settings.h"

#include <algorithm>
#include <optional>

#include "base/code_page_converter.h"
#include "base/code_page_names.h"

namespace tolvarex::front {
namespace {

// Next code point of UTF-8 text from at, or 0xFFFFFFFF for a malformed sequence (one byte
// is then consumed, so a bad byte costs one character).
uint32_t NextCodePoint(std::string_view text, size_t& at) {
  // The lead byte fixes the length and its low bits start the value; each continuation byte adds
  // six bits, so C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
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
  // A sequence cut off by the end of the text, or one with a continuation byte missing, counts as
  // a single malformed byte.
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
  at += length;
  return value;
}

// The code of one character in the code page, if it can stand in the record's text.
std::optional<std::string> SerialCode(base::CodePageConverter& toCodePage, uint32_t c,
                                      std::string_view utf8) {
  // 0 and the malformed marker are refused before any conversion; without a working converter only
  // ASCII passes, as its own byte.
  if (c == 0 || c == 0xFFFFFFFFu) return {};
  if (!toCodePage.ok()) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    return {};
  }
  std::optional<std::string> code = toCodePage.Convert(utf8);
  if (!code || code->empty()) return {};
  // A code holding 0x00 or 0xFF would end the record's text early, so such a character is refused
  // too.
  for (const char b : *code) {
    if (b == '\0' || static_cast<uint8_t>(b) == 0xFF) return {};
  }
  return code;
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
      return "the serial text holds at most 12 bytes";
    case SettingFix::kTextCharReplaced:
      return "a character the code page cannot hold became '?'";
  }
  return "";
}

uint16_t FitMaxCounter(uint64_t requested, std::vector<Correction>& corrections) {
  // 70000 gives 65535 and records {kMaxCounterClamped, 70000, 65535}.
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
  // Each rule logs the address it started from: with a 0x10000-byte flash, 0x20000 becomes 0xFFF0.
  if (flashSize >= kSerialBytes && v > flashSize - kSerialBytes) {
    correct(SettingFix::kAddressBeyondFlash, flashSize - kSerialBytes);
  }
  // With 512-byte pages, 0x1F8 sits at offset 504, which is above 496, so it moves to 512 * 1 - 16
  // = 0x1F0, the start of the page's last 16 bytes.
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
  bytes.fill(0xFF);
  size_t at = 0;
  size_t count = 0;
  while (at < utf8.size()) {
    const uint32_t c = NextCodePoint(utf8, at);
    // Characters past the twelfth are only counted, not checked, so the kTextCut correction
    // reports how many characters the whole text had.
    if (count < kSerialTextBytes) {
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

}  // namespace tolvarex::front

namespace tolvarex::front {

std::array<uint8_t, kSerialTextBytes> FitSerialText(std::string_view utf8,
                                                    const std::string& codePage,
                                                    std::vector<Correction>& corrections) {
  std::array<uint8_t, kSerialTextBytes> bytes;
  bytes.fill(0xFF);
  base::CodePageConverter toCodePage(codePage, "UTF-8");
  size_t at = 0;
  size_t used = 0;
  size_t kept = 0;
  size_t count = 0;
  bool cut = false;
  // count covers every character and kept only those written. Once one code does not fit, the rest
  // are counted but no longer converted, so a two-byte code is never split and no later, shorter
  // character fills the gap.
  while (at < utf8.size()) {
    const size_t start = at;
    const uint32_t c = NextCodePoint(utf8, at);
    ++count;
    if (cut) continue;
    std::optional<std::string> code = SerialCode(toCodePage, c, utf8.substr(start, at - start));
    if (!code) code = std::string(1, '?');
    if (used + code->size() > kSerialTextBytes) {
      cut = true;
      continue;
    }
    // A '?' that was already in the text is not reported as a replacement.
    if (code->size() == 1 && (*code)[0] == '?' && c != '?') {
      corrections.push_back({SettingFix::kTextCharReplaced, c, '?'});
    }
    std::copy(code->begin(), code->end(), bytes.begin() + static_cast<std::ptrdiff_t>(used));
    used += code->size();
    ++kept;
  }
  if (cut) corrections.push_back({SettingFix::kTextCut, count, kept});
  return bytes;
}

std::string SerialTextToUtf8(std::span<const uint8_t> bytes, const std::string& codePage) {
  size_t length = 0;
  // The text ends at the first 0xFF or 0x00 byte and never runs past 12 bytes.
  while (length < bytes.size() && length < kSerialTextBytes && bytes[length] != 0xFF &&
         bytes[length] != 0) {
    ++length;
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), length);
  base::CodePageConverter toUtf8("UTF-8", codePage);
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    // The longest piece from here, up to the 4 bytes of the longest code, that converts whole;
    // a byte that starts no character is '?'.
    size_t taken = 0;
    if (toUtf8.ok()) {
      // Pieces of 4, 3, 2 and then 1 bytes are tried in that order, and the first that converts is
      // kept.
      for (size_t n = std::min<size_t>(4, text.size() - at); n > 0 && taken == 0; --n) {
        if (std::optional<std::string> one = toUtf8.Convert(text.substr(at, n))) {
          out += *one;
          taken = n;
        }
      }
    } else if (static_cast<uint8_t>(text[at]) < 0x80) {
      out += text[at];
      taken = 1;
    }
    if (taken == 0) {
      out += '?';
      taken = 1;
    }
    at += taken;
  }
  return out;
}

std::optional<SerialOverlap> SerialOverImage(std::span<const uint8_t> image, uint32_t address) {
  // Only the part of the 16 bytes inside the image is checked: address 10 in a 20-byte image looks
  // at bytes 10..19 and reports the first non-0xFF byte by its image address.
  if (address >= image.size()) return std::nullopt;
  const auto bytes = image.subspan(address, std::min<size_t>(kSerialBytes, image.size() - address));
  const auto used = std::find_if(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0xFF; });
  if (used == bytes.end()) return std::nullopt;
  return SerialOverlap{static_cast<uint32_t>(address + (used - bytes.begin())), *used};
}

std::optional<std::string> CodePageName(std::string_view given) {
  // Digits alone gain a "CP" prefix, so "936" is tried as "CP936"; the name must also be known to
  // WindowsCodePageOf.
  const bool number = !given.empty() && given.find_first_not_of("0123456789") == std::string::npos;
  const std::string name = number ? "CP" + std::string(given) : std::string(given);
  if (!base::WindowsCodePageOf(name) || !base::CodePageConverter("UTF-8", name).ok() ||
      !base::CodePageConverter(name, "UTF-8").ok()) {
    return std::nullopt;
  }
  return name;
}

}  // namespace tolvarex::front
