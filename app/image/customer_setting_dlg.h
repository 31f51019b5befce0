#pragma once
// Dialog template 139: the customer string of a project, at most 16 characters of codes 33 to
// 126. The record follows every change of the edit, so closing the window without OK keeps
// what was typed; only the dialog's result says whether the operator confirmed it.
#include <QDialog>

#include "tolvarex/tolvarex.h"

class QLineEdit;

namespace tolvarex::app {

class CCustomerSettingDlg : public QDialog {
  Q_OBJECT

 public:
  enum ControlId { kCaptionLabel = 1213, kStringEdit = 1124, kOkButton = 1 };

  // The edit starts with CustomerString up to its first 0xFF byte.
  CCustomerSettingDlg(WriterContext& record, int32_t language, QWidget* parent = nullptr);
  CCustomerSettingDlg(const CCustomerSettingDlg&) = delete;
  CCustomerSettingDlg& operator=(const CCustomerSettingDlg&) = delete;

 private:
  void OnStringChanged(const QString& text);

  WriterContext& record_;
};

}  // namespace tolvarex::app
