/*
 * Maps a code page name to a Windows code page number. Each name is first normalised: '-', '_' and
 * spaces are dropped and ASCII letters are uppercased. The result is then tried against a table of
 * names, the ISO-8859 series, a WINDOWS, CP, MS or IBM prefix followed by digits, and finally a
 * bare number. For example, "iso-8859-15" becomes "ISO885915" and maps to 28605, while "cp_1252"
 * maps to 1252. An unknown name gives nullopt.
 */
#include "base/code_page_names.h"

#include <string>

namespace tolvarex::base {
namespace {

struct Named {
  const char* name;  // as the normalised form spells it
  uint32_t codePage;
};

constexpr Named kNamed[] = {
    {"GBK", 936},       {"GB2312", 936},  {"EUCCN", 936},   {"GB18030", 54936}, {"BIG5", 950},
    {"SHIFTJIS", 932},  {"SJIS", 932},    {"MSKANJI", 932}, {"EUCJP", 20932},   {"EUCKR", 51949},
    {"UHC", 949},       {"KOI8R", 20866}, {"KOI8U", 21866}, {"LATIN1", 28591},  {"ASCII", 20127},
    {"USASCII", 20127}, {"UTF7", 65000},  {"UTF8", 65001},  {"TIS620", 874},    {"VISCII", 1258},
};

std::optional<uint32_t> Digits(std::string_view text) {
  // At most five digits pass, and the range check below still rejects 0 and anything above 65535,
  // such as "65536".
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

std::optional<uint32_t> WindowsCodePageOf(std::string_view name) {
  std::string key;
  for (const char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  for (const Named& n : kNamed) {
    if (key == n.name) return n.codePage;
  }
  // An ISO8859 name whose part number is invalid ends here with nullopt and never falls through to
  // the prefix or bare-number rules.
  if (key.starts_with("ISO8859")) {
    // ISO-8859-1 .. ISO-8859-16 are 28591 .. 28606 (12 was never issued).
    const auto part = Digits(std::string_view(key).substr(7));
    if (part && *part >= 1 && *part <= 16 && *part != 12) return 28590 + *part;
    return std::nullopt;
  }
  // The first matching prefix decides; a prefix with no digits after it leaves Digits an empty
  // text and so gives nullopt.
  for (const std::string_view prefix : {"WINDOWS", "CP", "MS", "IBM"}) {
    if (key.starts_with(prefix)) return Digits(std::string_view(key).substr(prefix.size()));
  }
  return Digits(key);
}

}  // namespace tolvarex::base
