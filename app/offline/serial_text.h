#pragma once
// The serial number text as the record and the writer hold it: the characters' codes in the
// ANSI code page of the project texts, at most 12 bytes, unused bytes 0xFF.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "front/offline_settings.h"

namespace tolvarex::app {

// The program's code page for texts in the record, as an iconv name. The library is handed
// the same name for the project texts, so that both kinds of text agree.
inline constexpr char kProgramAnsiCodePage[] = "CP936";

// Why `text` cannot be stored whole: a character the code page cannot hold, or more bytes
// than the 12. Empty when it can.
[[nodiscard]] std::optional<front::SettingFix> SerialTextRefusal(const QString& text,
                                                                 const std::string& codePage);

// What the record stores for `text`; see front::FitSerialText for text that is refused.
[[nodiscard]] std::array<uint8_t, front::kSerialTextBytes> SerialBytesFromText(
    const QString& text, const std::string& codePage);

// Bytes up to the first 0xFF or 12 bytes, from the code page. A 0 byte also ends the text: a
// zero-filled record shows empty instead of as twelve unprintable characters.
[[nodiscard]] QString TextFromSerialBytes(std::span<const uint8_t> bytes,
                                          const std::string& codePage);

}  // namespace tolvarex::app
