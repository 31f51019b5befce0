#pragma once
// Page 2: registers of up to 16 bytes as Set and Now views, and the chip ID that Read shows.
#include "register_sheet.h"

class QLabel;

namespace tolvarex::app {

class Sheet2Dialog final : public RegisterSheet {
  Q_OBJECT
 public:
  Sheet2Dialog(EngineerLogOwner& log, const DialogUnits& units, QWidget* parent);

 protected:
  void ReadChipId() override;
};

}  // namespace tolvarex::app
