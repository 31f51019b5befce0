/*
 * Asks where a loaded image goes: the code area at address 0, or the data area at a hex address
 * the operator may edit. It also asks whether the buffer is cleared first. The caller's
 * LoadPlacement is written only when OK is accepted; Cancel leaves it as it was.
 */
#include "select_area_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "code_image.h"
#include "control_ids.h"
#include "dialog_units.h"
#include "hex_digit_filter.h"
#include "language_texts.h"
#include "log_format.h"

namespace tolvarex::app {

CSelectAreaDlg::CSelectAreaDlg(QWidget* parent, int32_t language, uint32_t flashSize,
                               LoadPlacement& placement)
    : QDialog(parent), placement_(placement) {
  const DialogUnits units = DialogUnits::ForFont(font());
  setWindowTitle(QString::fromUtf8(Text(TextId::kSelectInsertArea, language)));
  setFixedSize(units.X(170), units.Y(72));

  code_ = PlaceControl<QRadioButton>(this, units, ids::kAreaCode, 10, 8, 90, 10);
  data_ = PlaceControl<QRadioButton>(this, units, ids::kAreaData, 10, 22, 90, 10);
  auto* label = PlaceControl<QLabel>(this, units, ids::kAreaAddressLabel, 10, 40, 44, 8);
  address_ = PlaceControl<QLineEdit>(this, units, ids::kAreaAddress, 55, 38, 50, 12);
  clear_ = PlaceControl<QCheckBox>(this, units, ids::kAreaClear, 10, 56, 90, 10);
  auto* ok = PlaceControl<QPushButton>(this, units, 1, 113, 7, 50, 14);
  auto* cancel = PlaceControl<QPushButton>(this, units, 2, 113, 25, 50, 14);

  code_->setText(QString::fromUtf8(Text(TextId::kApCode, language)));
  data_->setText(QString::fromUtf8(Text(TextId::kIapData, language)));
  label->setText(QString::fromUtf8(Text(TextId::kAddress, language)));
  clear_->setText(QString::fromUtf8(Text(TextId::kClearBuffer, language)));
  ok->setText(QString::fromUtf8(Text(TextId::kOk, language)));
  cancel->setText(QString::fromUtf8(Text(TextId::kCancel, language)));
  ok->setDefault(true);

  code_->setChecked(true);
  clear_->setChecked(true);
  // Starts at flashSize minus kDataAreaSize as eight uppercase hex digits; with flash 0x10000 and
  // a 0x1000 data area the field would read 0000F000.
  address_->setText(QString::fromStdString(FormatText("%08X", flashSize - kDataAreaSize)));
  // Disabled while the code choice is checked; the toggled connection below enables it exactly
  // while the data choice is on.
  address_->setEnabled(false);
  HexDigitFilter::Attach(address_);

  connect(data_, &QRadioButton::toggled, address_, &QLineEdit::setEnabled);
  connect(ok, &QPushButton::clicked, this, &CSelectAreaDlg::accept);
  connect(cancel, &QPushButton::clicked, this, &CSelectAreaDlg::reject);
}

void CSelectAreaDlg::accept() {
  // The code area always lands at 0 and ignores the text. For data the text is parsed up to its
  // first non-hex character, so an empty field gives 0 and more than 32 bits gives 0xFFFFFFFF.
  placement_.address = code_->isChecked() ? 0 : ParseAreaAddress(address_->text());
  placement_.clear = clear_->isChecked();
  // Runs last so the placement is already written when exec returns Accepted.
  QDialog::accept();
}

}  // namespace tolvarex::app
