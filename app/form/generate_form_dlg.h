#pragma once
// Dialog template 133: asks whether the request form is wanted and takes its "To", "From" and
// "Part No" entries. OK with an empty "Part No" shows a message and keeps the dialog open.
#include <QDialog>

#include "tolvarex/tolvarex.h"

class QLineEdit;

namespace tolvarex::app {

class UiServices;

class CGenerateFormDlg : public QDialog {
  Q_OBJECT

 public:
  enum ControlId {
    kQuestion = 1130,
    kToLabel = 1131,
    kFromLabel = 1132,
    kPartNoLabel = 1016,
    kToEdit = 1124,
    kFromEdit = 1125,
    kPartNoEdit = 1126,
    kOkButton = 1,
    kCancelButton = 2,
  };

  // The edits start empty; OK writes FormTo, FormFrom and FormPartNo of record.
  CGenerateFormDlg(WriterContext& record, int32_t language, UiServices& ui,
                   QWidget* parent = nullptr);
  CGenerateFormDlg(const CGenerateFormDlg&) = delete;
  CGenerateFormDlg& operator=(const CGenerateFormDlg&) = delete;

  void OnOK();

 private:
  WriterContext& record_;
  int32_t language_;
  UiServices& ui_;
  QLineEdit* to_ = nullptr;
  QLineEdit* from_ = nullptr;
  QLineEdit* partNo_ = nullptr;
};

}  // namespace tolvarex::app
