#pragma once
// What follows a saved project: the question dialog and, on its OK, the form view. Both run
// modally through UiServices::RunDialog.
#include "tolvarex/tolvarex.h"

class QWidget;

namespace tolvarex::app {

class FormPrintServices;
class UiServices;

// true when the form view was shown (the question ended with OK).
bool OfferRequestForm(WriterContext& record, const BodyInfo* part, int32_t language, UiServices& ui,
                      FormPrintServices& print, QWidget* parent);

}  // namespace tolvarex::app
