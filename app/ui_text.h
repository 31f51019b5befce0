#pragma once
// An operator text of the one table, in the language the flag picks now.
#include <QString>

#include "language_texts.h"

namespace tolvarex::app {

[[nodiscard]] inline QString UiText(TextId id, int32_t language) {
  return QString::fromUtf8(Text(id, language));
}

}  // namespace tolvarex::app
