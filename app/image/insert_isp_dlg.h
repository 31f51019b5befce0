#pragma once
// Dialog template 129: where the ISP loader comes from, the part's default code or a file the
// operator picks. OK writes IspSource and IspName of the record.
#include <QDialog>

#include "tolvarex/tolvarex.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tolvarex::app {

class UiServices;

class CInsertISPDlg : public QDialog {
  Q_OBJECT

 public:
  enum ControlId {
    kDefaultCode = 1104,
    kUserFile = 1105,
    kFilePath = 1026,
    kLoadFile = 1107,
    kOkButton = 1,
    kCancelButton = 2,
  };

  // Opens with the default code chosen; record is written only by OK.
  CInsertISPDlg(WriterContext& record, int32_t language, UiServices& ui, QWidget* parent = nullptr);
  CInsertISPDlg(const CInsertISPDlg&) = delete;
  CInsertISPDlg& operator=(const CInsertISPDlg&) = delete;

  void OnLoadFile();
  // With the user file chosen and no file named yet, the dialog stays open.
  void OnOK();

 private:
  WriterContext& record_;
  UiServices& ui_;
  QRadioButton* defaultCode_ = nullptr;
  QRadioButton* userFile_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* loadFile_ = nullptr;
};

}  // namespace tolvarex::app
