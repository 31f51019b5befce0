#pragma once
// The hex view's font. Columns, caret, selection and marks sit at whole multiples of one
// character width, so only a font whose glyphs advance alike will do. Font databases do not
// always say so (Noto Sans Mono carries a few wide glyphs and is listed as proportional), so
// a font is measured, not asked.
#include <QFont>

namespace tolvarex::app {

// '0', 'W' and 'i' advance alike in `font`.
[[nodiscard]] bool MeasuresFixedPitch(const QFont& font);

// The first of these that measures fixed-pitch: the system fixed font, DejaVu Sans Mono,
// Liberation Mono, Noto Sans Mono, any font with the monospace style hint, all at the system
// fixed font's size. When none does, the system fixed font all the same: uneven glyphs on
// the grid are better than a view that shows nothing.
[[nodiscard]] QFont ChooseFixedFont();

}  // namespace tolvarex::app
