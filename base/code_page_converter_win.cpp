// CodePageConverter on Windows' own calls; code_page_converter_posix.cpp has the iconv form.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "base/code_page_converter.h"
#include "base/code_page_names.h"

namespace tolvarex::base {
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

struct CodePageConverter::System {
  uint32_t to;
  uint32_t from;
};

CodePageConverter::CodePageConverter(const std::string& to, const std::string& from) {
  const uint32_t toPage = Lookup(to);
  const uint32_t fromPage = Lookup(from);
  if (toPage != 0 && fromPage != 0) system_ = std::make_unique<System>(System{toPage, fromPage});
}

CodePageConverter::~CodePageConverter() = default;

bool CodePageConverter::ok() const { return system_ != nullptr; }

std::optional<std::string> CodePageConverter::Convert(std::string_view in) {
  if (!ok()) return std::nullopt;
  const uint32_t to = system_->to;
  const uint32_t from = system_->from;
  if (in.empty()) return std::string();
  if (in.size() > 0x3FFFFFFF) return std::nullopt;
  const DWORD inFlags = TakesNoFlags(from) ? 0 : MB_ERR_INVALID_CHARS;
  const int inLength = static_cast<int>(in.size());
  const int units = MultiByteToWideChar(from, inFlags, in.data(), inLength, nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::vector<wchar_t> wide(static_cast<size_t>(units));
  if (MultiByteToWideChar(from, inFlags, in.data(), inLength, wide.data(), units) != units) {
    return std::nullopt;
  }
  // UTF-8 and GB18030 hold every character, so only broken surrogates can fail there; every
  // other code page is asked not to substitute a look-alike and to say when it used its default.
  const bool complete = to == CP_UTF8 || to == 54936;
  const DWORD outFlags = TakesNoFlags(to) ? 0
                         : complete       ? WC_ERR_INVALID_CHARS
                                          : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = complete || TakesNoFlags(to) ? nullptr : &usedDefault;
  const int bytes =
      WideCharToMultiByte(to, outFlags, wide.data(), units, nullptr, 0, nullptr, usedDefaultOut);
  if (bytes <= 0 || usedDefault) return std::nullopt;
  std::string out(static_cast<size_t>(bytes), '\0');
  if (WideCharToMultiByte(to, outFlags, wide.data(), units, out.data(), bytes, nullptr,
                          usedDefaultOut) != bytes ||
      usedDefault) {
    return std::nullopt;
  }
  return out;
}

// Windows' calls convert a whole text or fail, so input they refuse is found by converting one
// character at a time: the shortest piece from here that converts, else a replacement.
std::string CodePageConverter::ConvertReplacing(
    std::string_view in, const std::function<Replacement(std::string_view rest)>& replace) {
  if (!ok()) return {};
  if (std::optional<std::string> whole = Convert(in)) return *whole;
  std::string out;
  for (size_t at = 0; at < in.size();) {
    bool taken = false;
    for (size_t n = 1; n <= std::min<size_t>(4, in.size() - at) && !taken; ++n) {
      if (std::optional<std::string> piece = Convert(in.substr(at, n))) {
        out += *piece;
        at += n;
        taken = true;
      }
    }
    if (taken) continue;
    const Replacement r = replace(in.substr(at));
    out += r.text;
    at += std::clamp<size_t>(r.length, 1, in.size() - at);
  }
  return out;
}

}  // namespace tolvarex::base
