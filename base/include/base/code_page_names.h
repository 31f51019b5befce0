#pragma once
// Code pages are named as iconv names them (the setting's "CP936"); Windows numbers them.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvarex::base {

// The Windows code page of an iconv name: case, '-', '_' and blanks do not count; "CP", "MS",
// "IBM" or "WINDOWS" before digits, or the digits alone, give that number; the common names
// (GBK, GB18030, BIG5, SHIFT_JIS, EUC-JP, EUC-KR, KOI8-R, KOI8-U, ISO-8859-n, LATIN1, ASCII,
// UTF-7, UTF-8) their Windows numbers. nullopt for any other name and for numbers past 65535.
[[nodiscard]] std::optional<uint32_t> WindowsCodePageOf(std::string_view name);

}  // namespace tolvarex::base
