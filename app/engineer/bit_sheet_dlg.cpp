/*
 * Builds and runs the bit pages. The constructor lays out one band per row: a caption, two byte
 * views and 32 check boxes with their name labels. Only boxes whose bit has a name in the sheet
 * are enabled. A click on any box calls BytesFromBits, which rewrites every row's Set view.
 * SetValuesChanged calls BitsFromBytes, which sets the boxes back from the Set views. Both then
 * repaint the canvas and call Compare. PaintCanvas draws a connector from each named bit's box to
 * its label, red and wide where Set and Now differ.
 */
#include "bit_sheet_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPainter>

#include "engineer_views.h"
#include "hex_edit_base.h"
#include "register_bits.h"

namespace tolvarex::app {
namespace {

// The template, in dialog units: buttons on top, then one band a register. Within a band the
// name and the two views stand on the left; the check boxes stand right to left from bit 0 in
// four groups of eight, each group with its column of names to its right.
constexpr int kWidth = 672;
// Each band sits kRowPitch below the last, from kFirstRowY under the button strip.
constexpr int kFirstRowY = 28;
constexpr int kRowPitch = 100;
constexpr int kHeight = kFirstRowY + RegisterSheet::kRows * kRowPitch;
constexpr int kGroupsX = 152;
constexpr int kGroupPitch = 128;
constexpr int kBoxPitch = 10;
constexpr int kLabelX = 84;  // from the group's left edge
constexpr int kLabelPitch = 10;

}  // namespace

BitSheetDialog::BitSheetDialog(int sheet, EngineerLogOwner& log, const DialogUnits& units,
                               QWidget* parent)
    : RegisterSheet(sheet, log, units, kWidth, kHeight, parent) {
  PlaceButtons(true);
  // Boxes and labels are made for every row and all 32 bits, even past the sheet's items, so
  // BitBox and BitLabel never return null for rows below kRows.
  for (int row = 0; row < kRows; ++row) {
    const int y = kFirstRowY + kRowPitch * row;
    PlaceRow(row, QRect(8, y, 136, 8), QRect(8, y + 12, 66, 16), QRect(78, y + 12, 66, 16));
    for (int bit = 0; bit < kBits; ++bit) {
      const int group = bit / 8;
      const int k = bit % 8;
      // Group 0 lies furthest right. For example, bit 0 has group 0 and k 0, giving groupX = 152 +
      // 3 * 128 = 536 and its box at x 536 + 70 = 606. Bit 31 lands at x 152.
      const int groupX = kGroupsX + (3 - group) * kGroupPitch;
      // The ids run kBitBox + 32 * row + bit, and labels follow the same scheme from kBitLabel.
      auto* box = Place<QCheckBox>(kBitBox + 32 * row + bit, groupX + (7 - k) * kBoxPitch, y,
                                   kBoxPitch, 10);
      // Every box starts disabled. Only the loop after SetUpRows enables a box, and only for a
      // named bit within 8 * size of a loaded item.
      box->setEnabled(false);
      auto* label = Place<QLabel>(kBitLabel + 32 * row + bit, groupX + kLabelX,
                                  y + 12 + kLabelPitch * k, kGroupPitch - kLabelX - 4, 8);
      boxes_[static_cast<size_t>(row)][static_cast<size_t>(bit)] = box;
      labels_[static_cast<size_t>(row)][static_cast<size_t>(bit)] = label;
      connect(box, &QCheckBox::clicked, this, [this] { BytesFromBits(); });
    }
  }
  SetUpRows();
  // Rows past ItemCount, and bits past an item's size, stay disabled and unnamed.
  for (int row = 0; row < ItemCount(); ++row) {
    const EngineerItem& item = Sheet().items[static_cast<size_t>(row)];
    for (int bit = 0; bit < 8 * item.size; ++bit) {
      const std::string& name = item.bitNames[static_cast<size_t>(bit)];
      BitBox(row, bit)->setEnabled(!name.empty());
      BitLabel(row, bit)->setText(QString::fromStdString(name));
    }
  }
  BitsFromBytes();
}

QCheckBox* BitSheetDialog::BitBox(int row, int bit) const {
  return boxes_[static_cast<size_t>(row)][static_cast<size_t>(bit)];
}

QLabel* BitSheetDialog::BitLabel(int row, int bit) const {
  return labels_[static_cast<size_t>(row)][static_cast<size_t>(bit)];
}

void BitSheetDialog::BitsFromBytes() {
  for (int row = 0; row < ItemCount(); ++row) {
    const std::vector<uint8_t> bytes = SetBytes(row);
    const uint32_t bits = tolvarex::app::BitsFromBytes(bytes);
    const auto size = static_cast<uint32_t>(bytes.size());
    // Only the bytes the Set view holds are mapped, capped at kMaxBitRegisterBytes. Boxes for bits
    // beyond them keep their old state.
    for (uint32_t j = 0; j < size && j < kMaxBitRegisterBytes; ++j) {
      for (int k = 0; k < 8; ++k) {
        const int bit = RegisterBit(size, j, k);
        BitBox(row, bit)->setChecked(((bits >> bit) & 1u) != 0);
      }
    }
  }
  Canvas()->update();
  Compare();
}

void BitSheetDialog::BytesFromBits() {
  for (int row = 0; row < ItemCount(); ++row) {
    uint32_t bits = 0;
    // All 32 boxes are gathered, disabled ones included. BytesFromBits then cuts the value to the
    // Set view's current length, so the view never grows or shrinks.
    for (int bit = 0; bit < kBits; ++bit) {
      if (BitBox(row, bit)->isChecked()) bits |= 1u << bit;
    }
    const auto size = static_cast<uint32_t>(SetView(row)->Length());
    LoadView(*SetView(row), tolvarex::app::BytesFromBits(bits, size));
  }
  // The connectors' colours depend on the new Set bytes, so the canvas must repaint.
  Canvas()->update();
  Compare();
}

std::array<QPoint, 3> BitSheetDialog::ConnectorPath(const QRect& box, const QRect& label) {
  const int x = box.center().x();
  const int y = label.center().y();
  // The first point is one pixel below the box and the last is one pixel left of the label, so the
  // line touches neither control. For a box at (600, 28, 10, 10): x = 604, and the path starts at
  // y 38.
  return {QPoint(x, box.bottom() + 1), QPoint(x, y), QPoint(label.left() - 1, y)};
}

void BitSheetDialog::PaintCanvas(QPainter& painter) {
  const QPen ordinary(palette().color(QPalette::WindowText), 1);
  const QPen differing(QColor(255, 0, 0), 2, Qt::SolidLine);
  for (int row = 0; row < ItemCount(); ++row) {
    const EngineerItem& item = Sheet().items[static_cast<size_t>(row)];
    // Before any Read, Compared is false, so every connector is drawn in the ordinary pen.
    const uint32_t changed = Compared() ? DifferingBits(SetBytes(row), NowBytes(row)) : 0;
    for (int bit = 0; bit < kBits; ++bit) {
      // Unnamed bits get no connector, which matches their disabled, blank controls.
      if (item.bitNames[static_cast<size_t>(bit)].empty()) continue;
      const std::array<QPoint, 3> path =
          ConnectorPath(BitBox(row, bit)->geometry(), BitLabel(row, bit)->geometry());
      painter.setPen(((changed >> bit) & 1u) != 0 ? differing : ordinary);
      painter.drawPolyline(path.data(), static_cast<int>(path.size()));
    }
  }
}

}  // namespace tolvarex::app
