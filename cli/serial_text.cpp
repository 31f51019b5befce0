#include "serial_text.h"

#include <span>
#include <vector>

#include "run.h"
#include "usage.h"

namespace tolvarex::cli {

std::string SerialText(const uint8_t* bytes) {
  return front::SerialTextToUtf8(std::span(bytes, front::kSerialTextBytes), kAnsiCodePage);
}

std::array<uint8_t, front::kSerialTextBytes> SerialBytes(Run* run, const std::string& text) {
  std::vector<front::Correction> fixes;
  const auto bytes = front::FitSerialText(text, kAnsiCodePage, fixes);
  for (const front::Correction& c : fixes) {
    if (c.fix != front::SettingFix::kTextCharReplaced) continue;
    Usage("--serial-string '" + text + "': " +
          (c.from > 0x10FFFF ? std::string("not valid UTF-8")
                             : "U+" + Hex(static_cast<uint32_t>(c.from), 4) +
                                   " cannot be held in code page " + kAnsiCodePage));
  }
  for (const front::Correction& c : fixes) {
    if (run != nullptr) {
      run->log->Correction("serial-string", text, SerialText(bytes.data()),
                           front::CorrectionReason(c.fix));
    }
  }
  return bytes;
}

}  // namespace tolvarex::cli
