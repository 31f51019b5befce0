/*
 * Builds the ISP-source dialog in dialog units and keeps the load button enabled only while the
 * user-file choice is on. On OK it writes IspSource and IspName into the caller's record. Cancel,
 * closing the window, or OK with no file picked leave the record untouched.
 */
#include "insert_isp_dlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dialog_units.h"
#include "record_text_field.h"
#include "ui_services.h"
#include "ui_text.h"

namespace tolvarex::app {

CInsertISPDlg::CInsertISPDlg(WriterContext& record, int32_t language, UiServices& ui,
                             QWidget* parent)
    : QDialog(parent), record_(record), ui_(ui) {
  const DialogUnits units = DialogUnits::ForFont(font());
  setWindowTitle(UiText(TextId::kInsertIspCode, language));
  setFixedSize(units.ToPixels(0, 0, 240, 92).size());

  defaultCode_ = PlaceControl<QRadioButton>(this, units, kDefaultCode, 10, 10, 220, 10);
  defaultCode_->setText(UiText(TextId::kDefaultIspCode, language));
  userFile_ = PlaceControl<QRadioButton>(this, units, kUserFile, 10, 26, 220, 10);
  userFile_->setText(UiText(TextId::kUserIspCode, language));
  path_ = PlaceControl<QLineEdit>(this, units, kFilePath, 22, 42, 160, 12);
  path_->setReadOnly(true);
  loadFile_ = PlaceControl<QPushButton>(this, units, kLoadFile, 186, 41, 46, 14);
  loadFile_->setText(UiText(TextId::kLoadFile, language));
  // Not auto-default, so the load button does not take over Enter when it has focus and OK stays
  // the default.
  loadFile_->setAutoDefault(false);

  auto* ok = PlaceControl<QPushButton>(this, units, kOkButton, 60, 70, 50, 14);
  ok->setText(UiText(TextId::kOk, language));
  ok->setDefault(true);
  auto* cancel = PlaceControl<QPushButton>(this, units, kCancelButton, 130, 70, 50, 14);
  cancel->setText(UiText(TextId::kCancel, language));

  // Checked before the toggled connection exists, so the lambda does not run for this initial
  // state and the button is disabled explicitly instead.
  defaultCode_->setChecked(true);
  loadFile_->setEnabled(false);
  // Only the default choice's toggled signal is watched; the two radio buttons share a parent and
  // are auto-exclusive, so picking the user file unchecks the default and enables the button.
  connect(defaultCode_, &QRadioButton::toggled, this,
          [this](bool on) { loadFile_->setEnabled(!on); });
  connect(loadFile_, &QPushButton::clicked, this, &CInsertISPDlg::OnLoadFile);
  connect(ok, &QPushButton::clicked, this, &CInsertISPDlg::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CInsertISPDlg::OnLoadFile() {
  const auto path =
      ui_.GetOpenFileName(this, QStringLiteral("Inter Hex/Binary (*.hex *.bin);;All Files (*)"));
  // A cancelled picker yields no value and keeps the path shown before.
  if (path.has_value()) path_->setText(*path);
}

void CInsertISPDlg::OnOK() {
  if (defaultCode_->isChecked()) {
    record_.IspSource = 0;
    SetFieldText(record_.IspName, QStringLiteral("Default ISP"));
    accept();
    return;
  }
  // Returns without accept, so the dialog stays open and IspSource and IspName keep their old
  // values.
  if (path_->text().isEmpty()) return;
  record_.IspSource = 1;
  SetFieldText(record_.IspName, path_->text());
  accept();
}

}  // namespace tolvarex::app
