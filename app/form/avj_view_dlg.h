#pragma once
// Dialog template 132: the request form's preview and its "Print" button. Closed from the
// title bar or with Escape; printing leaves it open.
#include <QDialog>

#include "tolvarex/tolvarex.h"

class QPushButton;

namespace tolvarex::app {

class CPreView;
class FormPrintServices;
class UiServices;

class CAVJViewDlg : public QDialog {
  Q_OBJECT

 public:
  enum ControlId { kPrintButton = 1127, kPreviewFrame = 1129 };

  // record and part must outlive the dialog; the language is read now.
  CAVJViewDlg(const WriterContext& record, const BodyInfo* part, int32_t language, UiServices& ui,
              FormPrintServices& print, QWidget* parent = nullptr);
  CAVJViewDlg(const CAVJViewDlg&) = delete;
  CAVJViewDlg& operator=(const CAVJViewDlg&) = delete;

  [[nodiscard]] CPreView* Preview() const { return preview_; }

  void OnPrint();

 private:
  const WriterContext& record_;
  const BodyInfo* part_;
  int32_t language_;
  UiServices& ui_;
  FormPrintServices& print_;
  CPreView* preview_ = nullptr;
  QPushButton* printButton_ = nullptr;
};

}  // namespace tolvarex::app
