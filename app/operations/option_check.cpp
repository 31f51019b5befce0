/*
 * Checks run before the window's options are sent or saved: one logs a refusal naming the first
 * invalid field, the other looks for a set SWDP bit.
 */
#include "option_check.h"

#include <cstring>
#include <iterator>

#include "language_texts.h"
#include "log_format.h"
#include "operation_window.h"

namespace tolvarex::app {

bool RefuseInvalidOptions(OperationWindow& window) {
  const std::string field = window.InvalidOptionField();
  if (field.empty()) return false;
  window.AppendLogText(
      FormatText(Text(TextId::kOptionFieldInvalid, window.LanguageFlag()), field.c_str()));
  return true;
}

bool TurnsReadProtectionOn(const WriterContext& record, const BodyInfo& row) {
  for (size_t k = 0; k < std::size(row.Bits); ++k) {
    const char* name = row.Bits[k].BitName;
    // Bit names and record.OptionBit share index k; a bit without a name is skipped.
    if (name != nullptr && std::strcmp(name, "SWDP") == 0 && record.OptionBit[k] != 0) return true;
  }
  return false;
}

}  // namespace tolvarex::app
