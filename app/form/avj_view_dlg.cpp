/*
 * Builds the request-form dialog at a fixed size in dialog units, with a Print button and a
 * CPreView placed where the template's preview frame lies. Print asks FormPrintServices where the
 * form goes, then either prints through the system dialog or writes a PDF. A failure shows a
 * message box, and the dialog stays open.
 */
#include "avj_view_dlg.h"

#include <QFrame>
#include <QPrinter>
#include <QPushButton>

#include "dialog_units.h"
#include "form_printing.h"
#include "pre_view.h"
#include "ui_services.h"
#include "ui_text.h"

namespace tolvarex::app {

CAVJViewDlg::CAVJViewDlg(const WriterContext& record, const BodyInfo* part, int32_t language,
                         UiServices& ui, FormPrintServices& print, QWidget* parent)
    : QDialog(parent), record_(record), part_(part), language_(language), ui_(ui), print_(print) {
  const DialogUnits units = DialogUnits::ForFont(font());
  setWindowTitle(UiText(TextId::kAvjRequestForm, language));
  setFixedSize(units.ToPixels(0, 0, 480, 330).size());

  printButton_ = PlaceControl<QPushButton>(this, units, kPrintButton, 7, 7, 50, 14);
  printButton_->setText(UiText(TextId::kPrint, language));
  // Not auto-default, so Enter does not start printing just because the button has focus.
  printButton_->setAutoDefault(false);
  connect(printButton_, &QPushButton::clicked, this, &CAVJViewDlg::OnPrint);

  // The template's frame only marks where the preview goes.
  auto* frame = PlaceControl<QFrame>(this, units, kPreviewFrame, 7, 26, 466, 297);
  // Only the frame's geometry is kept. The preview takes its rectangle and its id as object name,
  // so a lookup by that id finds the preview.
  const QRect area = frame->geometry();
  delete frame;
  preview_ = new CPreView(record_, part_, this);
  preview_->setObjectName(QString::number(kPreviewFrame));
  preview_->setGeometry(area);
  preview_->show();
}

void CAVJViewDlg::OnPrint() {
  switch (print_.ChooseOutput(printButton_, language_)) {
    case FormOutput::kNone:
      return;
    case FormOutput::kPrinter: {
      QPrinter printer(QPrinter::HighResolution);
      printer.setDocName(QStringLiteral("AVJ"));
      // A cancelled print dialog returns quietly, with no message; a cancelled save dialog does
      // the same below.
      if (!print_.RunPrintDialog(this, printer)) return;
      if (!PrintRequestForm(printer, record_, part_)) {
        ui_.MessageBox(this, QString::fromUtf8(ResultText(TVX_RESULT_FAIL, language_)),
                       MessageIcon::kStop);
      }
      return;
    }
    case FormOutput::kPdf: {
      const auto path = ui_.GetSaveFileName(this, UiText(TextId::kPdfFileFilter, language_),
                                            QStringLiteral("pdf"));
      if (!path.has_value()) return;
      if (!WriteRequestFormPdf(*path, record_, part_)) {
        ui_.MessageBox(this, UiText(TextId::kSaveFileError, language_), MessageIcon::kStop);
      }
      return;
    }
  }
}

}  // namespace tolvarex::app
