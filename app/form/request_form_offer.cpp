/*
 * Asks the question modally and, only when it is accepted, shows the form view modally; the view's
 * own result is ignored.
 */
#include "request_form_offer.h"

#include "avj_view_dlg.h"
#include "generate_form_dlg.h"
#include "ui_services.h"

namespace tolvarex::app {

bool OfferRequestForm(WriterContext& record, const BodyInfo* part, int32_t language, UiServices& ui,
                      FormPrintServices& print, QWidget* parent) {
  {
    // The inner block destroys the question dialog before the form view is built.
    CGenerateFormDlg question(record, language, ui, parent);
    if (ui.RunDialog(question) != QDialog::Accepted) return false;
  }
  CAVJViewDlg view(record, part, language, ui, print, parent);
  ui.RunDialog(view);
  return true;
}

}  // namespace tolvarex::app
