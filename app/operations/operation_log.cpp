#include "operation_log.h"

#include "language_texts.h"
#include "log_format.h"
#include "operation_window.h"

namespace tolvarex::app {

void LogHead(OperationWindow& window, const char* name) {
  window.AppendLogText(FormatText("%03d - %s =>", window.LogCounter()++, name));
}

void LogOutcome(OperationWindow& window, int32_t code) {
  window.AppendLogText(code == TVX_RESULT_SUCCESS ? Text(TextId::kPass, window.LanguageFlag())
                                                  : ResultText(code, window.LanguageFlag()));
}

void LogElapsed(OperationWindow& window, uint32_t startTick) {
  window.AppendLogText(ElapsedText(startTick));
}

}  // namespace tolvarex::app
