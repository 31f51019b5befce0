#include "dialog_units.h"

#include <QFontMetrics>

namespace tolvarex::app {

DialogUnits DialogUnits::ForFont(const QFont& font) {
  const QFontMetrics metrics(font);
  // The average over the 52 letters, rounded, as dialog managers measure a font.
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogUnits((letters / 26 + 1) / 2, metrics.height());
}

}  // namespace tolvarex::app
