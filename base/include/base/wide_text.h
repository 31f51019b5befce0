#pragma once
// UTF-8 texts (paths in the record, on the command line, from the HID stack) against the wide
// strings Windows' file and device calls take, and std::filesystem paths built from UTF-8 on
// every platform. wchar_t is UTF-16 on Windows and UTF-32 elsewhere; both are handled, so the
// same rules are tested on Linux.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace tolvarex::base {

// Each byte that starts no valid UTF-8 character, and each overlong form, surrogate or code
// point past U+10FFFF, becomes one U+FFFD.
[[nodiscard]] inline std::wstring WideFromUtf8(std::string_view utf8) {
  std::wstring out;
  out.reserve(utf8.size());
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(utf8[i]); };
  for (size_t at = 0; at < utf8.size();) {
    const unsigned char lead = byte(at);
    size_t length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
      length = 2;
      value = lead & 0x1Fu;
      least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0Fu;
      least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07u;
      least = 0x10000;
    }
    bool ok = length > 0 && at + length <= utf8.size();
    for (size_t i = 1; ok && i < length; ++i) {
      ok = (byte(at + i) & 0xC0) == 0x80;
      value = value << 6 | (byte(at + i) & 0x3Fu);
    }
    ok = ok && value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
    if (!ok) {
      out.push_back(L'\xFFFD');
      ++at;
      continue;
    }
    at += length;
    if constexpr (sizeof(wchar_t) == 2) {
      if (value >= 0x10000) {
        value -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (value >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (value & 0x3FF)));
        continue;
      }
    }
    out.push_back(static_cast<wchar_t>(value));
  }
  return out;
}

// A surrogate without its pair, or a value past U+10FFFF, becomes U+FFFD.
[[nodiscard]] inline std::string Utf8FromWide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t at = 0; at < wide.size(); ++at) {
    auto value = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(wide[at]));
    if (value >= 0xD800 && value <= 0xDBFF && at + 1 < wide.size()) {
      const auto low =
          static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(wide[at + 1]));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
        ++at;
      }
    }
    if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) value = 0xFFFD;
    if (value < 0x80) {
      out.push_back(static_cast<char>(value));
    } else if (value < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (value >> 6)));
      out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else if (value < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (value >> 12)));
      out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (value >> 18)));
      out.push_back(static_cast<char>(0x80 | ((value >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((value >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
  }
  return out;
}

// A path from UTF-8 text. A plain std::string would be read in the ANSI code page on Windows.
[[nodiscard]] inline std::filesystem::path PathFromUtf8(std::string_view utf8) {
  return {std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size())};
}

[[nodiscard]] inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {reinterpret_cast<const char*>(text.data()), text.size()};
}

}  // namespace tolvarex::base
