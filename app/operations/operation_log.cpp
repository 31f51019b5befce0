#include "operation_log.h"

#include <algorithm>
#include <string>

#include "language_texts.h"
#include "log_format.h"
#include "operation_window.h"

namespace tolvarex::app {
namespace {

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

// The library's reason for the last failure on one line ("" when it kept none). Its hints name
// what a script sets; an operator at the window sets the program's settings instead.
std::string LibraryReason() {
  std::string reason(static_cast<size_t>(std::max<int32_t>(GetLastErrorText(nullptr, 0), 0)), '\0');
  GetLastErrorText(reason.data(), static_cast<uint32_t>(reason.size() + 1));
  ReplaceAll(reason, "\n", "; ");
  ReplaceAll(reason, "(TOLVAREX_WRITER_VID sets another number)",
             "(is the writer plugged in? a writer with another vendor number is named by "
             "WriterVendorId in Setting.ini)");
  ReplaceAll(reason, "install the udev rule",
             "the writer's udev rule must be installed (see the README)");
  return reason;
}

}  // namespace

void LogHead(OperationWindow& window, const char* name) {
  window.AppendLogText(FormatText("%03d - %s =>", window.LogCounter()++, name));
}

void LogOutcome(OperationWindow& window, int32_t code) {
  if (code == TVX_RESULT_SUCCESS) {
    window.AppendLogText(Text(TextId::kPass, window.LanguageFlag()));
    return;
  }
  window.AppendLogText(ResultText(code, window.LanguageFlag()));
  // A result text alone leaves the operator guessing: "Fail" after Program may be a writer that
  // never answered, and "Connect error" does not say which devices were seen and why none was
  // used. The library keeps the reason for the export that just ended.
  LogLibraryReason(window);
}

void LogLibraryReason(OperationWindow& window) {
  const std::string reason = LibraryReason();
  if (!reason.empty()) window.AppendLogText(" (" + reason + ")");
}

void LogElapsed(OperationWindow& window, uint32_t startTick) {
  window.AppendLogText(ElapsedText(startTick));
}

bool LastFailureWasTheLink() { return GetLastFailureKind() == TVX_FAILURE_WRITER_LINK; }

Verdict VerdictOf(int32_t code, bool linkFault) {
  if (code != TVX_RESULT_SUCCESS && linkFault) return Verdict::kWriterError;
  switch (code) {
    case TVX_RESULT_SUCCESS:
      return Verdict::kPass;
    case TVX_RESULT_CHECKSUM_ERROR:
    case TVX_RESULT_SEND_ERROR:
    case TVX_RESULT_READ_ERROR:
    case TVX_RESULT_NO_WRITER:
    case TVX_RESULT_UPDATE_DECLINED:
    case TVX_RESULT_UPDATE_FAILED:
    case TVX_RESULT_STATUS_TIMEOUT:
    case TVX_RESULT_STAND_IN_FIRMWARE:
      return Verdict::kWriterError;
    default:
      return Verdict::kFail;
  }
}

}  // namespace tolvarex::app
