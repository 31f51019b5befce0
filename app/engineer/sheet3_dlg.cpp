/*
 * Page 3 shows the sheet's first INI item as one editable block dump. LoadReadBlock fills it from
 * the read block in stored order, with no reversal. Without items the view stays disabled and a
 * Read leaves it unchanged.
 */
#include "sheet3_dlg.h"

#include <QLabel>
#include <QPushButton>

#include "engineer_views.h"
#include "hex_edit_base.h"
#include "register_block.h"

namespace tolvarex::app {
namespace {

constexpr int kWidth = 536;
constexpr int kHeight = 228;

}  // namespace

Sheet3Dialog::Sheet3Dialog(EngineerLogOwner& log, const DialogUnits& units, QWidget* parent)
    : SheetPage(3, log, units, kWidth, kHeight, parent) {
  // No Sync button on this page.
  PlaceButtons(false);
  auto* label = Place<QLabel>(kRowLabel, 8, 28, 300, 8);
  auto* view = Place<CHexEditBase>(kSetView, 8, 40, 440, 180);
  const bool used = !Sheet().items.empty();
  if (used)
    label->setText(QString::fromStdString(Sheet().items.front().name) + QStringLiteral(" : "));
  SetUpBlockView(*view);
  view->setEnabled(used);
  // Write starts off; OnRead turns it on for block sheets.
  Control(kWriteButton)->setEnabled(false);
}

CHexEditBase* Sheet3Dialog::BlockView() const { return ControlAs<CHexEditBase>(kSetView); }

void Sheet3Dialog::LoadReadBlock(std::span<const uint8_t> block) {
  if (Sheet().items.empty()) return;
  const EngineerItem& item = Sheet().items.front();
  LoadView(*BlockView(), RegisterFromBlock(block, item.addrOffset, item.size, false));
}

}  // namespace tolvarex::app
