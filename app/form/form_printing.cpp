#include "form_printing.h"

#include <QAbstractPrintDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>

#include "request_form_layout.h"
#include "ui_text.h"

namespace tolvarex::app {
namespace {

constexpr int kLogicalDpi = 96;

// The screen's size in pixels is the window extent of the mapping; any size gives the same
// 1/96 inch once the products are cut to whole numbers, so a machine without a screen uses
// a common one.
QSize ScreenPixels() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen != nullptr ? screen->size() : QSize();
  return size.isEmpty() ? QSize(1920, 1080) : size;
}

qreal Scale(int screen, int printerDpi) {
  const long long viewport = static_cast<long long>(screen) * printerDpi / kLogicalDpi;
  return static_cast<qreal>(viewport) / screen;
}

}  // namespace

FormOutput QtFormPrintServices::ChooseOutput(QWidget* anchor, int32_t language) {
  QMenu menu(anchor);
  QAction* printer = menu.addAction(UiText(TextId::kPrintOnPrinter, language));
  QAction* pdf = menu.addAction(UiText(TextId::kPrintToPdf, language));
  // Without a print queue the print dialog has nothing to offer.
  printer->setEnabled(!QPrinterInfo::availablePrinters().isEmpty());
  const QPoint at = anchor != nullptr ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QPoint();
  const QAction* chosen = menu.exec(at);
  if (chosen == printer) return FormOutput::kPrinter;
  if (chosen == pdf) return FormOutput::kPdf;
  return FormOutput::kNone;
}

bool QtFormPrintServices::RunPrintDialog(QWidget* parent, QPrinter& printer) {
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  dialog.setMinMax(1, 1);
  return dialog.exec() == QDialog::Accepted;
}

bool PrintRequestForm(QPrinter& printer, const WriterContext& record, const BodyInfo* part) {
  printer.setDocName(QStringLiteral("AVJ"));
  printer.setFromTo(0, 0);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const QSize screen = ScreenPixels();
  painter.scale(Scale(screen.width(), printer.logicalDpiX()),
                Scale(screen.height(), printer.logicalDpiY()));
  // In the 1/96-inch units, 9 points are the pixels of a 96-dot-per-inch screen.
  const QFont font = RequestFormFont(kLogicalDpi);
  const QSize cell = RequestFormCell(font);
  painter.setFont(font);
  DrawRequestForm(painter, record, part, cell.width(), cell.height());
  return painter.end();
}

bool WriteRequestFormPdf(const QString& path, const WriterContext& record, const BodyInfo* part) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setPageSize(QPageSize(QPageSize::A4));
  return PrintRequestForm(printer, record, part);
}

}  // namespace tolvarex::app
