#pragma once
// Page 2: registers of up to 16 bytes as Set and Now views, and the chip ID that Read shows.
#include "register_sheet.h"

class QLabel;

namespace tolvarex::app {

class CSheet2Dlg final : public CRegisterSheet {
  Q_OBJECT
 public:
  CSheet2Dlg(EngineerLogHost& log, const DialogUnits& units, QWidget* parent);

 protected:
  void ReadChipId() override;
};

}  // namespace tolvarex::app
