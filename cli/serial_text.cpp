/*
 * Converts the chip's fixed 12-byte serial text to and from UTF-8 in one code page for the whole
 * process, which ChooseAnsiCodePage sets from --code-page and every later conversion reads.
 * SerialBytes lets the front layer fit the text, then turns its corrections into usage errors: an
 * unholdable character or invalid UTF-8 first, then a cut. Only corrections that pass both checks
 * reach the run's log.
 */
#include "serial_text.h"

#include <optional>
#include <span>
#include <vector>

#include "run.h"
#include "usage.h"

namespace tolvarex::cli {
namespace {

// A function-local static, so the choice is in place before any caller's first use and is shared
// by both directions of conversion.
std::string& Chosen() {
  static std::string codePage = "CP936";
  return codePage;
}

}  // namespace

const std::string& AnsiCodePage() { return Chosen(); }

void ChooseAnsiCodePage(const std::string& option) {
  const std::optional<std::string> name = front::CodePageName(option);
  if (!name) {
    Usage("--code-page '" + option +
          "': not a code page this system converts (e.g. 936, GBK, 1252, windows-1252)");
  }
  // The name CodePageName returns is stored, not the option as typed, so every later conversion
  // gets that name.
  Chosen() = *name;
}

std::string SerialText(const uint8_t* bytes) {
  return front::SerialTextToUtf8(std::span(bytes, front::kSerialTextBytes), AnsiCodePage());
}

std::array<uint8_t, front::kSerialTextBytes> SerialBytes(Run* run, const std::string& text) {
  std::vector<front::Correction> fixes;
  const auto bytes = front::FitSerialText(text, AnsiCodePage(), fixes);
  for (const front::Correction& c : fixes) {
    if (c.fix != front::SettingFix::kTextCharReplaced) continue;
    // A from value above 0x10FFFF lies past the last Unicode code point, and the message takes it
    // for undecodable input; otherwise the character is shown as U+ with at least four hex digits.
    Usage("--serial-string '" + text + "': " +
          (c.from > 0x10FFFF ? std::string("not valid UTF-8")
                             : "U+" + Hex(static_cast<uint32_t>(c.from), 4) +
                                   " cannot be held in code page " + AnsiCodePage()));
  }
  // What the chip would get is not what the operator typed: refused, never cut.
  for (const front::Correction& c : fixes) {
    if (c.fix != front::SettingFix::kTextCut) continue;
    Usage("--serial-string '" + text + "' does not fit the 12 bytes of the serial text in code " +
          "page " + AnsiCodePage() + " (it would be cut to '" + SerialText(bytes.data()) + "')");
  }
  // Reached only when no replacement and no cut was reported, so only other kinds of correction
  // are logged, each with the whole text as typed and as the chip will read it back; without a run
  // nothing is logged.
  for (const front::Correction& c : fixes) {
    if (run != nullptr) {
      run->log->Correction("serial_string", text, SerialText(bytes.data()),
                           front::CorrectionReason(c.fix));
    }
  }
  return bytes;
}

}  // namespace tolvarex::cli
