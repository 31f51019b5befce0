#pragma once
// The request form as plain geometry: every line and every text with the cell it may paint
// in, for one cell size. The preview, the printer and the PDF all draw from it.
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

#include "tolvarex/tolvarex.h"

class QPainter;

namespace tolvarex::app {

struct FormLine {
  QPoint from;
  QPoint to;
};

struct FormText {
  QPoint at;  // top-left corner of the text
  QString text;
  std::optional<QRect> clip;  // the cell the text stays inside; none for fixed texts
};

struct RequestFormLayout {
  int cellWidth = 0;
  int cellHeight = 0;
  std::vector<FormLine> lines;
  std::vector<FormText> texts;

  // The texts drawn at a cell position (column, half rows: row 13.5 is 27); empty when none.
  [[nodiscard]] QString TextAt(int column, int halfRow) const;
};

// Rows the form uses, in rows of the cell height; the preview's surface is this tall.
inline constexpr int kRequestFormRows = 75;

// The printed value of option group index (0 to 3) as the option panel shows it: group 0 as
// "0x%05X" (or the item of its list that names the same number), ISP and IAP memory groups in
// kilobytes, other groups the item their value selects; a value without a name prints as
// "0x%X".
[[nodiscard]] QString OptionGroupValueText(const BodyGroup& group, int index, uint32_t value);
// An option bit's state in words: "Checked" or "Unchecked", as the check box shows it.
[[nodiscard]] QString OptionBitText(int32_t state);

// part may be null (no catalogue row): every option slot then prints as absent.
[[nodiscard]] RequestFormLayout BuildRequestForm(const WriterContext& record, const BodyInfo* part,
                                                 int cellWidth, int cellHeight);

// Draws the layout with the painter's font and pen; the caller fills the background.
void DrawRequestForm(QPainter& painter, const RequestFormLayout& layout);
void DrawRequestForm(QPainter& painter, const WriterContext& record, const BodyInfo* part,
                     int cellWidth, int cellHeight);

// 9-point "Courier New" for a device of this many dots per inch, or the first fixed-pitch
// family the machine has when that name resolves to a font whose '0' and 'W' differ in width.
[[nodiscard]] QFont RequestFormFont(int dotsPerInch);

// Cell width and height: the extent of "0" in font.
[[nodiscard]] QSize RequestFormCell(const QFont& font);

}  // namespace tolvarex::app
