#pragma once
// Printing the request form: on a printer chosen in the system's print dialog, or into a PDF
// file for users without a printer. The questions go through FormPrintServices so that tests
// answer them without a modal loop.
#include <QString>

#include "tolvarex/tolvarex.h"

class QPrinter;
class QWidget;

namespace tolvarex::app {

enum class FormOutput { kNone, kPrinter, kPdf };

class FormPrintServices {
 public:
  virtual ~FormPrintServices() = default;
  // Where "Print" sends the form; anchor is the button the choice belongs to.
  [[nodiscard]] virtual FormOutput ChooseOutput(QWidget* anchor, int32_t language) = 0;
  // The system's print dialog over printer: one page, no page ranges, no selection, no
  // printing to a file. false when cancelled.
  [[nodiscard]] virtual bool RunPrintDialog(QWidget* parent, QPrinter& printer) = 0;
};

// The real menu and print dialog.
class QtFormPrintServices final : public FormPrintServices {
 public:
  FormOutput ChooseOutput(QWidget* anchor, int32_t language) override;
  bool RunPrintDialog(QWidget* parent, QPrinter& printer) override;
};

// One page named "AVJ", drawn in units of 1/96 inch scaled to the printer's resolution.
// false when the printer (or the PDF file behind it) cannot be opened.
[[nodiscard]] bool PrintRequestForm(QPrinter& printer, const WriterContext& record,
                                    const BodyInfo* part);

// The same page written to a PDF file at path.
[[nodiscard]] bool WriteRequestFormPdf(const QString& path, const WriterContext& record,
                                       const BodyInfo* part);

}  // namespace tolvarex::app
