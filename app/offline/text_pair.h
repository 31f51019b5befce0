#pragma once
#include <QString>

namespace tolvarex::app {

// The language flag picks the text at the moment of use; chinese is UTF-8.
[[nodiscard]] inline QString PickText(int languageFlag, const char* english, const char* chinese) {
  return QString::fromUtf8(languageFlag == 0 ? english : chinese);
}

}  // namespace tolvarex::app
