#pragma once
// Page 3: one block of bytes as an editable hex dump; Write stays off until the first Read.
#include "sheet_page.h"

namespace tolvarex::app {

class CHexEditBase;

class Sheet3Dialog final : public SheetPage {
  Q_OBJECT
 public:
  Sheet3Dialog(EngineerLogOwner& log, const DialogUnits& units, QWidget* parent);

  [[nodiscard]] CHexEditBase* BlockView() const;

 protected:
  void LoadReadBlock(std::span<const uint8_t> block) override;
};

}  // namespace tolvarex::app
