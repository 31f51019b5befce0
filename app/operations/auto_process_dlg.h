#pragma once
// The Auto dialog: ticks the Auto steps and runs them in their fixed order.
#include <QDialog>

namespace tolvarex::app {

class AutoProcessOwner;

class CAutoProcessDlg : public QDialog {
  Q_OBJECT

 public:
  // Reads the owner's language and AutoSteps now; keep the owner alive while the dialog is.
  explicit CAutoProcessDlg(AutoProcessOwner& owner, QWidget* parent = nullptr);
  CAutoProcessDlg(const CAutoProcessDlg&) = delete;
  CAutoProcessDlg& operator=(const CAutoProcessDlg&) = delete;

  void OnRun();

 private:
  void OnStepClicked(int row, bool checked);

  AutoProcessOwner& owner_;
};

}  // namespace tolvarex::app
