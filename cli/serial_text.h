#pragma once
// The serial text of the off-line settings and of on-line serial numbers, in the code page the
// chip gets it in.
#include <array>
#include <cstdint>
#include <string>

#include "front/offline_settings.h"

namespace tolvarex::cli {

struct Run;

// The code page of the serial text and of the project texts: --code-page, by default 936 as
// the window's, so that both front ends put the same bytes into a chip. As iconv names it.
[[nodiscard]] const std::string& AnsiCodePage();

// Takes --code-page: a number (936) or a name (CP936, GBK, windows-1252). A code page this
// system cannot convert is a usage error, never a text of '?'.
void ChooseAnsiCodePage(const std::string& option);

// The record's 12 bytes as UTF-8.
[[nodiscard]] std::string SerialText(const uint8_t* bytes);

// The serial text's 12 bytes in the code page. A character the code page cannot hold is
// refused, as the window refuses it at the keystroke: a '?' in the chip is no serial number.
// Text beyond the 12 bytes is refused too: cutting it would change the serial number.
[[nodiscard]] std::array<uint8_t, front::kSerialTextBytes> SerialBytes(Run* run,
                                                                       const std::string& text);

}  // namespace tolvarex::cli
