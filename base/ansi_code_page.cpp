#include "base/ansi_code_page.h"

#include <cctype>
#include <cstdint>

#include "base/code_page_converter.h"

namespace tolvarex::base {
namespace {

// Windows' code page 936 gives the codes the GBK table leaves open to the private-use area:
// the three user-defined areas in order, then the remaining free codes in byte order, making
// U+E000..U+E864 without a gap; and the single byte 0xFF to U+F8F5. glibc's table has none
// of these, so they are filled in where iconv gives up.
struct PrivateRun {
  uint16_t first;  // lead and trail byte
  uint16_t last;   // same lead byte
  char32_t codePoint;
};
constexpr PrivateRun kCp936PrivateRuns[] = {
    {0xAAA1, 0xAAFE, 0xE000}, {0xABA1, 0xABFE, 0xE05E}, {0xACA1, 0xACFE, 0xE0BC},
    {0xADA1, 0xADFE, 0xE11A}, {0xAEA1, 0xAEFE, 0xE178}, {0xAFA1, 0xAFFE, 0xE1D6},
    {0xF8A1, 0xF8FE, 0xE234}, {0xF9A1, 0xF9FE, 0xE292}, {0xFAA1, 0xFAFE, 0xE2F0},
    {0xFBA1, 0xFBFE, 0xE34E}, {0xFCA1, 0xFCFE, 0xE3AC}, {0xFDA1, 0xFDFE, 0xE40A},
    {0xFEA1, 0xFEFE, 0xE468}, {0xA140, 0xA17E, 0xE4C6}, {0xA180, 0xA1A0, 0xE505},
    {0xA240, 0xA27E, 0xE526}, {0xA280, 0xA2A0, 0xE565}, {0xA340, 0xA37E, 0xE586},
    {0xA380, 0xA3A0, 0xE5C5}, {0xA440, 0xA47E, 0xE5E6}, {0xA480, 0xA4A0, 0xE625},
    {0xA540, 0xA57E, 0xE646}, {0xA580, 0xA5A0, 0xE685}, {0xA640, 0xA67E, 0xE6A6},
    {0xA680, 0xA6A0, 0xE6E5}, {0xA740, 0xA77E, 0xE706}, {0xA780, 0xA7A0, 0xE745},
    {0xA2AB, 0xA2B0, 0xE766}, {0xA2E3, 0xA2E4, 0xE76C}, {0xA2EF, 0xA2F0, 0xE76E},
    {0xA2FD, 0xA2FE, 0xE770}, {0xA4F4, 0xA4FE, 0xE772}, {0xA5F7, 0xA5FE, 0xE77D},
    {0xA6B9, 0xA6C0, 0xE785}, {0xA6D9, 0xA6DF, 0xE78D}, {0xA6EC, 0xA6ED, 0xE794},
    {0xA6F3, 0xA6F3, 0xE796}, {0xA6F6, 0xA6FE, 0xE797}, {0xA7C2, 0xA7D0, 0xE7A0},
    {0xA7F2, 0xA7FE, 0xE7AF}, {0xA896, 0xA8A0, 0xE7BC}, {0xA8BC, 0xA8BC, 0xE7C7},
    {0xA8BF, 0xA8BF, 0xE7C8}, {0xA8C1, 0xA8C4, 0xE7C9}, {0xA8EA, 0xA8FE, 0xE7CD},
    {0xA958, 0xA958, 0xE7E2}, {0xA95B, 0xA95B, 0xE7E3}, {0xA95D, 0xA95F, 0xE7E4},
    {0xA989, 0xA995, 0xE7E7}, {0xA997, 0xA9A3, 0xE7F4}, {0xA9F0, 0xA9FE, 0xE801},
    {0xD7FA, 0xD7FE, 0xE810}, {0xFE50, 0xFE7E, 0xE815}, {0xFE80, 0xFEA0, 0xE844},
};
constexpr char32_t kCp936ByteFF = 0xF8F5;

bool IsCp936(std::string codePage) {
  for (char& c : codePage) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return codePage == "CP936" || codePage == "GBK" || codePage == "WINDOWS-936" ||
         codePage == "MS936";
}

std::string ToUtf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

// The code point of a double-byte or 0xFF code glibc leaves out, or 0.
char32_t Cp936Private(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  if (lead == 0xFF) return kCp936ByteFF;
  if (rest.size() < 2) return 0;
  const auto code = static_cast<uint16_t>(lead << 8 | static_cast<unsigned char>(rest[1]));
  for (const PrivateRun& run : kCp936PrivateRuns) {
    if (code >= run.first && code <= run.last) return run.codePoint + (code - run.first);
  }
  return 0;
}

std::string Cp936FromPrivate(char32_t c) {
  if (c == kCp936ByteFF) return std::string(1, '\xFF');
  for (const PrivateRun& run : kCp936PrivateRuns) {
    const char32_t last = run.codePoint + (run.last - run.first);
    if (c >= run.codePoint && c <= last) {
      const auto code = static_cast<uint16_t>(run.first + (c - run.codePoint));
      return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    }
  }
  return {};
}

struct Utf8Char {
  size_t length;   // bytes that make one '?': the whole character, or the broken start
  char32_t value;  // the character, or 0 when the bytes are not one
};

// Windows turns each invalid byte into its own '?', except that the valid start of a
// character cut short counts once. Overlong forms and surrogates are invalid from their
// second byte on.
Utf8Char DecodeUtf8(std::string_view rest) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(rest[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  }
  if (length == 0) return {1, 0};
  for (size_t i = 1; i < length; ++i) {
    if (i >= rest.size() || byte(i) < low || byte(i) > high) return {i, 0};
    value = value << 6 | (byte(i) & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {length, value};
}

Replacement Utf8Replacement(std::string_view rest, bool cp936) {
  const Utf8Char c = DecodeUtf8(rest);
  if (cp936 && c.value != 0) {
    if (std::string bytes = Cp936FromPrivate(c.value); !bytes.empty()) return {c.length, bytes};
  }
  return {c.length, "?"};
}

std::string AsciiOnly(std::string_view in, bool utf8Input) {
  std::string out;
  for (size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else {
      out.push_back('?');
      i += utf8Input ? DecodeUtf8(in.substr(i)).length : 1;
    }
  }
  return out;
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8, const std::string& codePage) {
  CodePageConverter converter(codePage, "UTF-8");
  if (!converter.ok()) return AsciiOnly(utf8, true);
  const bool cp936 = IsCp936(codePage);
  return converter.ConvertReplacing(
      utf8, [cp936](std::string_view rest) { return Utf8Replacement(rest, cp936); });
}

std::string AnsiToUtf8(std::string_view ansi, const std::string& codePage) {
  CodePageConverter converter("UTF-8", codePage);
  if (!converter.ok()) return AsciiOnly(ansi, false);
  const bool cp936 = IsCp936(codePage);
  return converter.ConvertReplacing(ansi, [cp936](std::string_view rest) {
    if (const char32_t c = cp936 ? Cp936Private(rest) : 0; c != 0) {
      return Replacement{c == kCp936ByteFF ? size_t{1} : size_t{2}, ToUtf8(c)};
    }
    return Replacement{1, "?"};
  });
}

}  // namespace tolvarex::base
