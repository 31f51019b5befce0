#pragma once
// The About and update dialog (template 100): the program's version, a check against the
// update server, the download page, and whether the check also runs at start.
#include <QDialog>
#include <cstdint>

#include "dialog_units.h"
#include "update_environment.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace tolvarex::app {

class CAboutDlg : public QDialog {
  Q_OBJECT
 public:
  // updateTips and downloadAddress are the main window's: the dialog reads "UpdateTips" into
  // the first when it opens and on every click of its check box, and empties and fills the
  // second. Both must outlive the dialog.
  CAboutDlg(QWidget* parent, int32_t language, int32_t& updateTips, QString& downloadAddress,
            const UpdateEnvironment& environment);
  CAboutDlg(const CAboutDlg&) = delete;
  CAboutDlg& operator=(const CAboutDlg&) = delete;

  void OnCheck();
  void OnDownload();
  void OnUpdateTips(bool checked);

 private:
  void ShowMessage(const QString& text);

  int32_t language_;
  int32_t& updateTips_;
  QString& downloadAddress_;
  UpdateEnvironment environment_;
  DialogUnits units_;
  QLabel* message_ = nullptr;
  QPushButton* download_ = nullptr;
};

}  // namespace tolvarex::app
