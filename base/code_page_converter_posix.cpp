// CodePageConverter on iconv; code_page_converter_win.cpp has the Windows form.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "base/code_page_converter.h"

namespace tolvarex::base {

struct CodePageConverter::System {
  iconv_t cd;
};

CodePageConverter::CodePageConverter(const std::string& to, const std::string& from) {
  const iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd != reinterpret_cast<iconv_t>(-1)) system_ = std::make_unique<System>(System{cd});
}

CodePageConverter::~CodePageConverter() {
  if (ok()) iconv_close(system_->cd);
}

bool CodePageConverter::ok() const { return system_ != nullptr; }

std::optional<std::string> CodePageConverter::Convert(std::string_view in) {
  if (!ok()) return std::nullopt;
  const iconv_t cd = system_->cd;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out(in.size() * 4 + 8, '\0');  // no code page needs more than 4 bytes a byte
  char* src = const_cast<char*>(in.data());  // iconv's signature; the input is not written
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1)) return {};
  if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1)) return {};
  out.resize(out.size() - dstLeft);
  return out;
}

std::string CodePageConverter::ConvertReplacing(
    std::string_view in, const std::function<Replacement(std::string_view rest)>& replace) {
  std::string out;
  if (!ok()) return out;
  const iconv_t cd = system_->cd;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());  // iconv's signature; the input is not written
  size_t srcLeft = in.size();
  std::array<char, 512> buffer{};
  while (srcLeft > 0) {
    char* dst = buffer.data();
    size_t dstLeft = buffer.size();
    const size_t result = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    const int error = errno;
    out.append(buffer.data(), static_cast<size_t>(dst - buffer.data()));
    // A converter that skips what it cannot map (a "//IGNORE" name) reports the error after
    // taking the whole input: nothing is left to replace.
    if (result != static_cast<size_t>(-1) || error == E2BIG || srcLeft == 0) continue;
    // EILSEQ (invalid or unmappable) and EINVAL (cut short at the end) alike.
    const Replacement r = replace(std::string_view(src, srcLeft));
    out += r.text;
    const size_t step = std::clamp<size_t>(r.length, 1, srcLeft);
    src += step;
    srcLeft -= step;
  }
  char* dst = buffer.data();
  size_t dstLeft = buffer.size();
  iconv(cd, nullptr, nullptr, &dst, &dstLeft);  // shift back for stateful code pages
  out.append(buffer.data(), static_cast<size_t>(dst - buffer.data()));
  return out;
}

}  // namespace tolvarex::base
