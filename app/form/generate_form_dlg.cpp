/*
 * Builds the request-form question dialog at a fixed size. Three labelled line edits for To, From
 * and Part No are placed from one table of ids and rows, followed by OK and Cancel buttons. OK
 * copies the three texts into the record's form fields only when Part No is non-empty. Cancel
 * rejects and leaves the record untouched.
 */
#include "generate_form_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialog_units.h"
#include "record_text_field.h"
#include "ui_services.h"
#include "ui_text.h"

namespace tolvarex::app {
namespace {

// Characters; the byte limit of the record's buffers is applied when the text is stored.
constexpr int kEntryLength = TVX_FORM_TEXT_SIZE - 1;

}  // namespace

CGenerateFormDlg::CGenerateFormDlg(WriterContext& record, int32_t language, UiServices& ui,
                                   QWidget* parent)
    : QDialog(parent), record_(record), language_(language), ui_(ui) {
  const DialogUnits units = DialogUnits::ForFont(font());
  setWindowTitle(QString());
  setFixedSize(units.ToPixels(0, 0, 230, 132).size());

  auto* question = PlaceControl<QLabel>(this, units, kQuestion, 10, 7, 210, 30);
  question->setText(UiText(TextId::kFormQuestionLine1, language) + u'\n' +
                    UiText(TextId::kFormQuestionLine2, language) + u'\n' +
                    UiText(TextId::kFormQuestionLine3, language));
  // Each entry gives a row's label id, edit id, top y in dialog units, label text and the member
  // that receives the edit. A label sits 2 units below its edit's top, e.g. the To edit at y 45
  // gets its label at 47.
  const struct {
    int labelId, editId, y;
    TextId text;
    QLineEdit** edit;
  } entries[] = {{kToLabel, kToEdit, 45, TextId::kFormTo, &to_},
                 {kFromLabel, kFromEdit, 63, TextId::kFormFrom, &from_},
                 {kPartNoLabel, kPartNoEdit, 81, TextId::kFormPartNo, &partNo_}};
  for (const auto& e : entries) {
    auto* label = PlaceControl<QLabel>(this, units, e.labelId, 10, e.y + 2, 55, 10);
    label->setText(UiText(e.text, language));
    *e.edit = PlaceControl<QLineEdit>(this, units, e.editId, 68, e.y, 152, 12);
    (*e.edit)->setMaxLength(kEntryLength);
  }

  auto* ok = PlaceControl<QPushButton>(this, units, kOkButton, 50, 108, 50, 14);
  ok->setText(UiText(TextId::kOk, language));
  ok->setDefault(true);
  auto* cancel = PlaceControl<QPushButton>(this, units, kCancelButton, 130, 108, 50, 14);
  cancel->setText(UiText(TextId::kCancel, language));
  connect(ok, &QPushButton::clicked, this, &CGenerateFormDlg::OnOK);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CGenerateFormDlg::OnOK() {
  // Nothing has been written to the record yet, so an OK refused here leaves all three fields as
  // they were.
  if (partNo_->text().isEmpty()) {
    ui_.MessageBox(this, UiText(TextId::kPartNoIsEmpty, language_), MessageIcon::kInformation);
    return;
  }
  SetFieldText(record_.FormPartNo, partNo_->text());
  SetFieldText(record_.FormTo, to_->text());
  SetFieldText(record_.FormFrom, from_->text());
  accept();
}

}  // namespace tolvarex::app
