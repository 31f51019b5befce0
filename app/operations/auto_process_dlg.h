#pragma once
// The Auto dialog: ticks the Auto steps and runs them in their fixed order.
#include <QDialog>

namespace tolvarex::app {

class AutoProcessHost;

class CAutoProcessDlg : public QDialog {
  Q_OBJECT

 public:
  // Reads the host's language and AutoSteps now; keep the host alive while the dialog is.
  explicit CAutoProcessDlg(AutoProcessHost& host, QWidget* parent = nullptr);
  CAutoProcessDlg(const CAutoProcessDlg&) = delete;
  CAutoProcessDlg& operator=(const CAutoProcessDlg&) = delete;

  void OnRun();

 private:
  void OnStepClicked(int row, bool checked);

  AutoProcessHost& host_;
};

}  // namespace tolvarex::app
