#include "operation_log.h"

#include <algorithm>
#include <string>

#include "language_texts.h"
#include "log_format.h"
#include "operation_window.h"

namespace tolvarex::app {
namespace {

// The library's reason for the last failure on one line ("" when it kept none).
std::string LibraryReason() {
  std::string reason(static_cast<size_t>(std::max<int32_t>(GetLastErrorText(nullptr, 0), 0)), '\0');
  GetLastErrorText(reason.data(), static_cast<uint32_t>(reason.size() + 1));
  for (size_t at = reason.find('\n'); at != std::string::npos; at = reason.find('\n', at)) {
    reason.replace(at, 1, "; ");
  }
  return reason;
}

}  // namespace

void LogHead(OperationWindow& window, const char* name) {
  window.AppendLogText(FormatText("%03d - %s =>", window.LogCounter()++, name));
}

void LogOutcome(OperationWindow& window, int32_t code) {
  window.AppendLogText(code == TVX_RESULT_SUCCESS ? Text(TextId::kPass, window.LanguageFlag())
                                                  : ResultText(code, window.LanguageFlag()));
  // "Connect error" alone leaves the operator guessing: the library names the devices it saw
  // and why none was used (e.g. a node without permission); for a refused stand-in update it
  // names the firmware that differs.
  if (code == TVX_RESULT_NO_WRITER || code == TVX_RESULT_STAND_IN_FIRMWARE) {
    const std::string reason = LibraryReason();
    if (!reason.empty()) window.AppendLogText(" (" + reason + ")");
  }
}

void LogLibraryReason(OperationWindow& window) {
  const std::string reason = LibraryReason();
  if (!reason.empty()) window.AppendLogText(" (" + reason + ")");
}

void LogElapsed(OperationWindow& window, uint32_t startTick) {
  window.AppendLogText(ElapsedText(startTick));
}

}  // namespace tolvarex::app
