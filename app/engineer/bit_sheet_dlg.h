#pragma once
// Pages 0 and 1: every register bit is a check box with its name beside it, joined by a
// connector; check boxes and Set bytes follow each other, and after a Read the connectors of
// named bits whose Set and Now differ turn red and wide.
#include <QPoint>
#include <QRect>
#include <array>

#include "register_sheet.h"

class QCheckBox;
class QLabel;

namespace tolvarex::app {

class BitSheetDialog : public RegisterSheet {
  Q_OBJECT
 public:
  static constexpr int kBits = 32;

  [[nodiscard]] QCheckBox* BitBox(int row, int bit) const;
  [[nodiscard]] QLabel* BitLabel(int row, int bit) const;

  // Check boxes from the Set views, then the comparison.
  void BitsFromBytes();
  // Set views from the check boxes (caret back on byte 0), then the comparison.
  void BytesFromBits();

  // The connector from the bottom of a check box down to the middle height of its label and
  // across to the label, as three points in the coordinates both rectangles are given in.
  [[nodiscard]] static std::array<QPoint, 3> ConnectorPath(const QRect& box, const QRect& label);

 protected:
  BitSheetDialog(int sheet, EngineerLogOwner& log, const DialogUnits& units, QWidget* parent);
  void SetValuesChanged() override { BitsFromBytes(); }
  void PaintCanvas(QPainter& painter) override;

 private:
  std::array<std::array<QCheckBox*, kBits>, kRows> boxes_{};
  std::array<std::array<QLabel*, kBits>, kRows> labels_{};
};

class Sheet0Dialog final : public BitSheetDialog {
  Q_OBJECT
 public:
  Sheet0Dialog(EngineerLogOwner& log, const DialogUnits& units, QWidget* parent)
      : BitSheetDialog(0, log, units, parent) {}
};

class Sheet1Dialog final : public BitSheetDialog {
  Q_OBJECT
 public:
  Sheet1Dialog(EngineerLogOwner& log, const DialogUnits& units, QWidget* parent)
      : BitSheetDialog(1, log, units, parent) {}
};

}  // namespace tolvarex::app
