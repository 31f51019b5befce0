/*
 * Accepts text the record can hold whole; otherwise it reports the reason, if a callback is set,
 * and refuses the edit.
 */
#include "serial_text_validator.h"

namespace tolvarex::app {

QValidator::State SerialTextValidator::validate(QString& input, int&) const {
  const std::optional<front::SettingFix> why = SerialTextRefusal(input, codePage_);
  if (!why) return Acceptable;
  if (refused_) refused_(*why);
  return Invalid;
}

}  // namespace tolvarex::app
