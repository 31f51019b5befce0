#include <windows.h>

#include <vector>

#include "project/code_page_converter.h"
#include "project/code_page_names.h"

namespace tolvarex {
namespace {

// Code pages that take no flags at all (ISO-2022 forms, UTF-7): nothing invalid can be told.
bool TakesNoFlags(uint32_t cp) {
  return cp == CP_UTF7 || cp == 42 || (cp >= 50220 && cp <= 50229) || (cp >= 57002 && cp <= 57011);
}

uint32_t Lookup(const std::string& name) {
  const std::optional<uint32_t> cp = WindowsCodePageOf(name);
  return cp && IsValidCodePage(*cp) ? *cp : 0;
}

}  // namespace

CodePageConverter::CodePageConverter(const std::string& to, const std::string& from)
    : to_(Lookup(to)), from_(Lookup(from)) {}

CodePageConverter::~CodePageConverter() = default;

bool CodePageConverter::ok() const { return to_ != 0 && from_ != 0; }

std::optional<std::string> CodePageConverter::Convert(std::string_view in) {
  if (!ok()) return std::nullopt;
  if (in.empty()) return std::string();
  if (in.size() > 0x3FFFFFFF) return std::nullopt;
  const DWORD inFlags = TakesNoFlags(from_) ? 0 : MB_ERR_INVALID_CHARS;
  const int inLength = static_cast<int>(in.size());
  const int units = MultiByteToWideChar(from_, inFlags, in.data(), inLength, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::vector<wchar_t> wide(static_cast<size_t>(units));
  if (MultiByteToWideChar(from_, inFlags, in.data(), inLength, wide.data(), units) != units) {
    return std::nullopt;
  }
  // UTF-8 and GB18030 hold every character, so only broken surrogates can fail there; every
  // other code page is asked not to substitute a look-alike and to say when it used its default.
  const bool complete = to_ == CP_UTF8 || to_ == 54936;
  const DWORD outFlags = TakesNoFlags(to_) ? 0
                         : complete        ? WC_ERR_INVALID_CHARS
                                           : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = complete || TakesNoFlags(to_) ? nullptr : &usedDefault;
  const int bytes =
      WideCharToMultiByte(to_, outFlags, wide.data(), units, nullptr, 0, nullptr, usedDefaultOut);
  if (bytes <= 0 || usedDefault) return std::nullopt;
  std::string out(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(to_, outFlags, wide.data(), units, out.data(), bytes, nullptr,
                          usedDefaultOut) != bytes ||
      usedDefault) {
    return std::nullopt;
  }
  return out;
}

}  // namespace tolvarex
