/*
 * Converts text between UTF-8 and a named code page through iconv, turning what cannot be
 * converted into '?' instead of failing. Each public function opens a Converter for one direction;
 * when iconv does not know the code page, AsciiOnly keeps ASCII bytes and replaces the rest. From
 * UTF-8, each '?' skips one character (Utf8CharLength); in the other direction it skips one byte.
 */
#include "project/ansi_code_page.h"

#include <iconv.h>

#include <array>
#include <cerrno>

#include "host/host_hooks.h"

namespace tolvarex {
namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  [[nodiscard]] bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of in; skip(rest) says how many input bytes one replacement '?' stands for.
  template <typename Skip>
  std::string Run(std::string_view in, Skip skip) {
    std::string out;
    char* src = const_cast<char*>(in.data());  // iconv's signature; the input is not written
    size_t srcLeft = in.size();
    std::array<char, 512> buffer{};
    while (srcLeft > 0) {
      char* dst = buffer.data();
      size_t dstLeft = buffer.size();
      const size_t result = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      // errno is saved at once because out.append may change it before it is tested.
      const int error = errno;
      out.append(buffer.data(), static_cast<size_t>(dst - buffer.data()));
      // E2BIG only means the 512-byte buffer is full; its contents were already appended, so the
      // loop goes on with the rest.
      if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
      // EILSEQ (invalid or unmappable) and EINVAL (cut short at the end) alike.
      out.push_back('?');
      // EINVAL leaves a cut-short sequence at the input's end, so all remaining bytes become one
      // '?' and the loop ends.
      const size_t n = error == EINVAL ? srcLeft : skip(std::string_view(src, srcLeft));
      src += n;
      srcLeft -= n;
    }
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    // A flush with null input writes any closing shift sequence a stateful code page needs.
    iconv(cd_, nullptr, nullptr, &dst, &dstLeft);  // shift back for stateful code pages
    out.append(buffer.data(), static_cast<size_t>(dst - buffer.data()));
    return out;
  }

 private:
  iconv_t cd_;
};

// Bytes of the UTF-8 character at the start of rest, 1 when it is not a valid character.
size_t Utf8CharLength(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest[0]);
  size_t length = 1;
  // 0xC0, 0xC1, 0xF5 and above, and stray continuation bytes keep length 1.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  // Example: "\xE4\xB8" has lead 0xE4 (length 3) but only 2 bytes, so 1 is returned.
  if (length > rest.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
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
      i += utf8Input ? Utf8CharLength(in.substr(i)) : 1;
    }
  }
  return out;
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8, const std::string& codePage) {
  Converter converter(codePage.c_str(), "UTF-8");
  if (!converter.ok()) return AsciiOnly(utf8, true);
  return converter.Run(utf8, Utf8CharLength);
}

std::string AnsiToUtf8(std::string_view ansi, const std::string& codePage) {
  Converter converter("UTF-8", codePage.c_str());
  if (!converter.ok()) return AsciiOnly(ansi, false);
  return converter.Run(ansi, [](std::string_view) { return size_t{1}; });
}

std::string Utf8ToAnsi(std::string_view utf8) { return Utf8ToAnsi(utf8, host::AnsiCodePage()); }

std::string AnsiToUtf8(std::string_view ansi) { return AnsiToUtf8(ansi, host::AnsiCodePage()); }

}  // namespace tolvarex
