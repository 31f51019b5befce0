/*
 * Picks the hex view's font by measuring glyph advances rather than trusting what the font
 * database reports. MeasuresFixedPitch compares 'W' and 'i' against '0'. ChooseFixedFont tries the
 * system fixed font, then three named families, then a monospace style hint, and returns the first
 * that passes.
 */
#include "hex_font.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <cmath>

namespace tolvarex::app {

bool MeasuresFixedPitch(const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
  // A zero or negative advance leaves no usable '0' width to compare the other glyphs against.
  if (zero <= 0) return false;
  // A hair of difference is rounding inside the rasteriser, not a proportional design.
  constexpr qreal kTolerance = 0.01;
  for (const QChar c : {QLatin1Char('W'), QLatin1Char('i')}) {
    if (std::abs(metrics.horizontalAdvance(c) - zero) > kTolerance) return false;
  }
  return true;
}

QFont ChooseFixedFont() {
  const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (MeasuresFixedPitch(system)) return system;
  for (const QString& family :
       {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
        QStringLiteral("Noto Sans Mono")}) {
    // Each candidate copies the system font, so its size and style carry over and only the family
    // changes.
    QFont candidate = system;
    candidate.setFamilies({family});
    if (MeasuresFixedPitch(candidate)) return candidate;
  }
  QFont hinted = system;
  hinted.setFamilies({QStringLiteral("Monospace")});
  hinted.setStyleHint(QFont::Monospace);
  if (MeasuresFixedPitch(hinted)) return hinted;
  return system;
}

}  // namespace tolvarex::app
