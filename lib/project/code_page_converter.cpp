/*
 * Converts a whole text between two code pages with iconv, giving nullopt on any failure rather
 * than replacing characters; a converter whose iconv_open failed always gives nullopt.
 */
#include "project/code_page_converter.h"

#include <iconv.h>

namespace tolvarex {

CodePageConverter::CodePageConverter(const std::string& to, const std::string& from)
    : cd_(iconv_open(to.c_str(), from.c_str())) {}

CodePageConverter::~CodePageConverter() {
  if (ok()) iconv_close(static_cast<iconv_t>(cd_));
}

bool CodePageConverter::ok() const { return cd_ != reinterpret_cast<void*>(-1); }

std::optional<std::string> CodePageConverter::Convert(std::string_view in) {
  if (!ok()) return std::nullopt;
  const auto cd = static_cast<iconv_t>(cd_);
  // Resets the conversion state so a call does not inherit a shift state left by an earlier failed
  // call.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  // Example: a 10-byte input gets a 48-byte buffer; any iconv error, running out of room included,
  // returns nullopt.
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

}  // namespace tolvarex
