#pragma once
// The off-line production settings, written into the window's record
// while the operator types, and "Read Info" for what the writer holds.
#include <QDialog>
#include <cstdint>
#include <string>

#include "front/offline_settings.h"
#include "tolvarex/tolvarex.h"

class QCheckBox;
class QLineEdit;

namespace tolvarex::app {

class OfflineDialogOwner;

class COffLineModeDlg : public QDialog {
  Q_OBJECT

 public:
  // Reads the language and the record now; keep the owner alive while the dialog is.
  explicit COffLineModeDlg(OfflineDialogOwner& owner, QWidget* parent = nullptr);
  COffLineModeDlg(const COffLineModeDlg&) = delete;
  COffLineModeDlg& operator=(const COffLineModeDlg&) = delete;

  // The last answer of "Read Info"; PartIndex -1 and zeros before the first one.
  [[nodiscard]] const WriterContext& InformationRecord() const { return info_; }

  void OnReadInfo();
  // Corrects the start address first, as leaving its field does.
  void accept() override;

 private:
  void OnMaxCounterChanged(const QString& text);
  void OnSerialStringChanged(const QString& text);
  void OnSerialNumberChanged(const QString& text);
  void OnStartAddressChanged(const QString& text);
  void OnStartAddressLeft();
  [[nodiscard]] uint32_t FitStartAddress(uint32_t typed, bool& corrected) const;
  void OnSerialStringRefused(front::SettingFix why);
  void OnEnableSerialClicked();
  void OnAutoIncrementClicked();

  OfflineDialogOwner& owner_;
  std::string codePage_;
  uint16_t infoStatus_ = 0;
  WriterContext info_{};
  QLineEdit* maxCounter_ = nullptr;
  QCheckBox* enableSerial_ = nullptr;
  QCheckBox* autoIncrement_ = nullptr;
  QLineEdit* serialString_ = nullptr;
  QLineEdit* serialNumber_ = nullptr;
  QLineEdit* startAddress_ = nullptr;
  QLineEdit* endAddress_ = nullptr;
};

}  // namespace tolvarex::app
