#include "request_form_layout.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cstring>

#include "record_text_field.h"

namespace tolvarex::app {
namespace {

// Right edge of the frame and of every cell that would otherwise run off the page.
constexpr int kRight = 95;
constexpr int kLeft = 13;
const QString kAbsent = QStringLiteral("\u2014");

bool IsAbsent(const char* name) { return name == nullptr || std::strcmp(name, "NA") == 0; }

// Positions are whole columns and half rows; a half row's pixel is cut to a whole number.
class Builder {
 public:
  Builder(int w, int h) {
    layout_.cellWidth = w;
    layout_.cellHeight = h;
  }

  [[nodiscard]] int X(int column) const { return column * layout_.cellWidth; }
  [[nodiscard]] int Y(int halfRow) const { return halfRow * layout_.cellHeight / 2; }

  void Line(int c0, int h0, int c1, int h1) {
    layout_.lines.push_back({{X(c0), Y(h0)}, {X(c1), Y(h1)}});
  }
  // A path through (column, half row) corners.
  void Path(std::initializer_list<std::pair<int, int>> corners) {
    const std::pair<int, int>* previous = nullptr;
    for (const auto& corner : corners) {
      if (previous != nullptr) Line(previous->first, previous->second, corner.first, corner.second);
      previous = &corner;
    }
  }

  void Fixed(int column, int row, const QString& text) {
    layout_.texts.push_back({{X(column), Y(2 * row)}, text, std::nullopt});
  }
  // A text that may paint only between the columns `left` and `right` and the half rows `top`
  // and `bottom`. Edges on a line of the form (every half row, and a left edge marked so) stay
  // unpainted too; a text's own column as left edge is not a line.
  void InCell(int column, int row, const QString& text, int left, int right, int top, int bottom,
              bool leftOnLine) {
    const int x0 = X(left) + (leftOnLine ? 1 : 0);
    const int y0 = Y(top) + (top % 2 != 0 ? 1 : 0);
    const QRect clip(x0, y0, X(right) - x0, Y(bottom) - y0);
    layout_.texts.push_back({{X(column), Y(2 * row)}, text, clip});
  }
  // A row of the framed table: its cell reaches from the line above to the line below, and
  // from the vertical line on its left.
  void InTableRow(int column, int row, const QString& text, int left, int right) {
    InCell(column, row, text, left, right, 2 * row - 1, 2 * row + 3, true);
  }
  // A row of the option area, which has no lines between its rows; a value cell starts at its
  // own column.
  void InOptionRow(int column, int row, const QString& text, int left, int right) {
    InCell(column, row, text, left, right, 2 * row, 2 * row + 2, left != column);
  }

  RequestFormLayout Take() { return std::move(layout_); }

 private:
  RequestFormLayout layout_;
};

QString CustomerText(const uint8_t (&bytes)[16]) {
  const auto* end = static_cast<const uint8_t*>(std::memchr(bytes, 0xFF, sizeof bytes));
  const auto length = end != nullptr ? end - bytes : static_cast<std::ptrdiff_t>(sizeof bytes);
  return QString::fromLatin1(reinterpret_cast<const char*>(bytes), length);
}

QString Utf8(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

bool IsMemoryGroup(const char* name) {
  return name != nullptr &&
         (std::strcmp(name, "ISP-memory") == 0 || std::strcmp(name, "IAP-memory") == 0);
}

// The option slots: the label is right-aligned so that its " :" ends just before the blank
// column ahead of the value. left and right are the lines that bound the slot.
struct OptionSlot {
  int row, labelColumn, labelWidth, valueColumn, left, right;
};

// Columns a value keeps however long its label is: "Unchecked", "1023.5 k" and "0xFFFFF" fit.
constexpr int kValueRoom = 10;

void AddOptionRow(Builder& b, const OptionSlot& s, const QString& name, const QString& value) {
  const QString label = QStringLiteral("%1 :").arg(name, s.labelWidth);
  // A name wider than the slot's label width first takes the blank columns on its left, then
  // pushes its value to the right, so that the name and its colon are printed whole.
  const int excess = static_cast<int>(label.size()) - (s.labelWidth + 2);
  const int labelColumn = std::max(s.labelColumn - std::max(excess, 0), s.left + 1);
  const int valueColumn = std::clamp(labelColumn + static_cast<int>(label.size()) + 1,
                                     s.valueColumn, s.right - kValueRoom);
  b.InOptionRow(labelColumn, s.row, label, s.left, valueColumn);
  b.InOptionRow(valueColumn, s.row, value, valueColumn, s.right);
}

void AddOptions(Builder& b, const WriterContext& record, const BodyInfo* part) {
  constexpr OptionSlot kGroups[4] = {{32, 17, 15, 35, kLeft, 54},
                                     {33, 17, 15, 35, kLeft, 54},
                                     {34, 17, 15, 35, kLeft, 54},
                                     {32, 58, 15, 76, 54, kRight}};
  for (int g = 0; g < 4; ++g) {
    const BodyGroup* group = part != nullptr ? &part->Groups[g] : nullptr;
    const char* name = group != nullptr ? group->GroupName : nullptr;
    if (IsAbsent(name)) {
      AddOptionRow(b, kGroups[g], kAbsent, kAbsent);
    } else {
      AddOptionRow(b, kGroups[g], Utf8(name),
                   OptionGroupValueText(*group, g, record.GroupValue[g]));
    }
  }
  for (int k = 0; k < 8; ++k) {
    const OptionSlot s =
        k < 7 ? OptionSlot{36 + k, 27, 8, 38, kLeft, 54} : OptionSlot{36, 68, 8, 79, 54, kRight};
    const char* name = part != nullptr ? part->Bits[k].BitName : nullptr;
    if (IsAbsent(name)) {
      AddOptionRow(b, s, kAbsent, kAbsent);
    } else {
      AddOptionRow(b, s, Utf8(name), OptionBitText(record.OptionBit[k]));
    }
  }
}

constexpr const char* kLiability[] = {
    "1.  Please help confirm if the above code information is the same as the one",
    "    you offered before.",
    "2.  Ardvelt only provides the MCU (HW) and device programming service. Ardvelt",
    "    won't bear any responsibility if the content of code infringes upon any",
    "    Intellectual Property.",
    "3.  Ardvelt shall have, at its sole discretion, the right to settle or defend",
    "    any suit. Purchaser shall provide Ardvelt with adequate information,",
    "    assistance and collaboration as may be necessary in the settlement or",
    "    defense of a suit.",
};

}  // namespace

QString RequestFormLayout::TextAt(int column, int halfRow) const {
  const QPoint at(column * cellWidth, halfRow * cellHeight / 2);
  for (const FormText& text : texts) {
    if (text.at == at) return text.text;
  }
  return {};
}

QString OptionGroupValueText(const BodyGroup& group, int index, uint32_t value) {
  const QString items = Utf8(group.ItemList);
  if (index == 0) {
    // The option panel edits group 0 as a hexadecimal number; a list item that names the same
    // number is printed as the list spells it.
    for (const QString& item : items.split(u',', Qt::SkipEmptyParts)) {
      bool ok = false;
      const uint32_t named = item.trimmed().toUInt(&ok, 0);
      if (ok && named == value) return item.trimmed();
    }
    return QString::asprintf("0x%05X", value);
  }
  if (IsMemoryGroup(group.GroupName)) {
    if (items == QStringLiteral("ISP-IAP-SET01")) return QString::asprintf("%u k", value);
    if (items == QStringLiteral("ISP-IAP-SET02")) return QString::asprintf("%.1f k", value * 0.5);
  } else {
    const QStringList list = items.split(u',');
    if (value < static_cast<uint32_t>(list.size())) return list[static_cast<qsizetype>(value)];
  }
  // A value the group's list cannot name is still a value: print its number, never nothing.
  return QString::asprintf("0x%X", value);
}

QString OptionBitText(int32_t state) {
  return state != 0 ? QStringLiteral("Checked") : QStringLiteral("Unchecked");
}

RequestFormLayout BuildRequestForm(const WriterContext& record, const BodyInfo* part, int cellWidth,
                                   int cellHeight) {
  Builder b(cellWidth, cellHeight);
  b.Fixed(40, 4, QStringLiteral("Ardvelt AVJ3.0 Request Form v1.2"));

  const std::pair<const char*, QString> entries[] = {
      {"To      :", FieldText(record.FormTo)},
      {"From    :", FieldText(record.FormFrom)},
      {"Part No :", FieldText(record.FormPartNo)},
  };
  int row = 7;
  for (const auto& [label, value] : entries) {
    b.Fixed(10, row, QString::fromLatin1(label));
    b.InCell(21, row, value, 20, kRight, 2 * row, 2 * row + 2, false);
    b.Line(20, 2 * row + 2, 50, 2 * row + 2);
    row += 2;
  }

  b.Path({{13, 27}, {95, 27}, {95, 91}, {13, 91}, {13, 27}});
  b.Line(33, 27, 33, 59);

  const std::pair<const char*, QString> wide[] = {
      {"MCU Body", part != nullptr ? QString::fromUtf8(part->Name) : QString()},
      {"AVJ File Name", FieldText(record.ProjectPath)},
      {"Code File Name", FieldText(record.ImageName)},
      {"ISP Code Name", FieldText(record.IspName)},
  };
  row = 14;
  for (const auto& [label, value] : wide) {
    b.InTableRow(15, row, QString::fromLatin1(label), kLeft, 33);
    b.InTableRow(34, row, value, 33, kRight);
    b.Line(13, 2 * row + 3, 95, 2 * row + 3);
    row += 2;
  }

  const uint8_t* t = record.SaveTime;
  const uint32_t key = record.ProjectKey;
  const struct {
    const char* label;
    QString value;
    const char* rightLabel;
    QString rightValue;
  } split[] = {
      {"Code Size", QString::number(record.ImageLength), "Code Checksum",
       QString::asprintf("0x%04X", record.ImageChecksum)},
      {"AVJ Save Time",
       QString::asprintf("%d/%02d/%02d %02d:%02d:%02d", t[0] + 2000, t[1], t[2], t[3], t[4], t[5]),
       "Random Key",
       QString::asprintf("%02X-%02X-%02X-%02X", key >> 24, (key >> 16) & 0xFF, (key >> 8) & 0xFF,
                         key & 0xFF)},
      {"Customer ID", QString::asprintf("%02X", record.OptionBlockMarker), "ATPG Key",
       QString::asprintf("%02X-%02X", record.ProjectKey2 >> 8, record.ProjectKey2 & 0xFF)},
  };
  row = 22;
  for (const auto& r : split) {
    b.InTableRow(15, row, QString::fromLatin1(r.label), kLeft, 33);
    b.InTableRow(34, row, r.value, 33, 54);
    b.InTableRow(56, row, QString::fromLatin1(r.rightLabel), 54, 74);
    b.InTableRow(75, row, r.rightValue, 74, kRight);
    b.Line(13, 2 * row + 3, 95, 2 * row + 3);
    b.Line(54, 2 * row - 1, 54, 2 * row + 3);
    b.Line(74, 2 * row - 1, 74, 2 * row + 3);
    row += 2;
  }

  if (part != nullptr && part->AskCustomerString == 1) {
    b.InTableRow(15, 28, QStringLiteral("Customer String"), kLeft, 33);
    b.InTableRow(34, 28, CustomerText(record.CustomerString), 33, kRight);
  }
  b.Line(13, 59, 95, 59);

  b.InOptionRow(15, 30, QStringLiteral("Option"), kLeft, kRight);
  AddOptions(b, record, part);
  b.Line(54, 71, 54, 87);

  b.Fixed(10, 48, QStringLiteral("Liability :"));
  row = 50;
  for (const char* line : kLiability) b.Fixed(10, row++, QString::fromLatin1(line));

  b.Fixed(10, 61, QStringLiteral("Customer's approved    :"));
  b.Fixed(57, 61, QStringLiteral("Date :"));
  b.Line(35, 124, 55, 124);
  b.Line(64, 124, 84, 124);
  b.Fixed(10, 63, QStringLiteral("Ardvelt representative :"));
  b.Fixed(57, 63, QStringLiteral("Date :"));
  b.Line(35, 128, 55, 128);
  b.Line(64, 128, 84, 128);
  return b.Take();
}

void DrawRequestForm(QPainter& painter, const RequestFormLayout& layout) {
  QPen pen(Qt::black);
  pen.setWidth(1);
  pen.setCosmetic(false);
  painter.save();
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.setBackgroundMode(Qt::TransparentMode);
  for (const FormLine& line : layout.lines) painter.drawLine(line.from, line.to);
  const int ascent = painter.fontMetrics().ascent();
  for (const FormText& text : layout.texts) {
    if (text.text.isEmpty()) continue;
    if (!text.clip.has_value()) {
      painter.drawText(QPoint(text.at.x(), text.at.y() + ascent), text.text);
      continue;
    }
    painter.save();
    painter.setClipRect(*text.clip, Qt::IntersectClip);
    painter.drawText(QPoint(text.at.x(), text.at.y() + ascent), text.text);
    painter.restore();
  }
  painter.restore();
}

void DrawRequestForm(QPainter& painter, const WriterContext& record, const BodyInfo* part,
                     int cellWidth, int cellHeight) {
  DrawRequestForm(painter, BuildRequestForm(record, part, cellWidth, cellHeight));
}

QFont RequestFormFont(int dotsPerInch) {
  const int pixels = (9 * dotsPerInch + 36) / 72;
  const QString candidates[] = {
      QStringLiteral("Courier New"),
      QFontDatabase::systemFont(QFontDatabase::FixedFont).family(),
      QStringLiteral("Liberation Mono"),
      QStringLiteral("DejaVu Sans Mono"),
      QStringLiteral("Courier"),
      QStringLiteral("monospace"),
  };
  QFont chosen;
  for (const QString& family : candidates) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setStyleHint(QFont::TypeWriter);
    chosen = font;
    // A family name can resolve to a proportional substitute; only the widths tell.
    const QFontMetrics metrics(font);
    const int zero = metrics.horizontalAdvance(u'0');
    if (zero > 0 && zero == metrics.horizontalAdvance(u'W')) return font;
  }
  chosen.setFixedPitch(true);
  return chosen;
}

QSize RequestFormCell(const QFont& font) {
  const QFontMetrics metrics(font);
  return {metrics.horizontalAdvance(QStringLiteral("0")), metrics.height()};
}

}  // namespace tolvarex::app
