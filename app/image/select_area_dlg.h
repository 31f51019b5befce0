#pragma once
// "Select Insert Area": where the next HEX or binary file goes and whether it replaces the
// buffer. Always opens with its defaults.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace tolvarex::app {

struct LoadPlacement {
  uint32_t address = 0;  // buffer index of the file's first byte
  bool clear = true;     // replace the buffer rather than merge into it
};

class CSelectAreaDlg : public QDialog {
  Q_OBJECT
 public:
  // Reserved data area at the top of the flash that "IAP (Data)" proposes.
  static constexpr uint32_t kDataAreaSize = 0x1400;

  // Writes placement only when the dialog ends with OK.
  CSelectAreaDlg(QWidget* parent, int32_t language, uint32_t flashSize, LoadPlacement& placement);
  CSelectAreaDlg(const CSelectAreaDlg&) = delete;
  CSelectAreaDlg& operator=(const CSelectAreaDlg&) = delete;

  void accept() override;

 private:
  LoadPlacement& placement_;
  QRadioButton* code_;
  QRadioButton* data_;
  QLineEdit* address_;
  QCheckBox* clear_;
};

}  // namespace tolvarex::app
