/*
 * Lays out page 2: eight register rows at a fixed pitch, then below them a chip ID label and a
 * 5-byte view set up like a Now view. ReadChipId, run by each Read, shows the pass text and loads
 * five 0xFF bytes.
 */
#include "sheet2_dlg.h"

#include <QLabel>
#include <algorithm>
#include <vector>

#include "engineer_views.h"
#include "hex_edit_base.h"
#include "ui_text.h"

namespace tolvarex::app {
namespace {

constexpr int kWidth = 536;
constexpr int kFirstRowY = 28;
constexpr int kRowPitch = 22;
// 28 + 8 * 22 + 4 = 208, so the page is 230 units tall.
constexpr int kChipIdY = kFirstRowY + RegisterSheet::kRows * kRowPitch + 4;
constexpr int kHeight = kChipIdY + 22;
constexpr uint32_t kChipIdBytes = 5;

}  // namespace

Sheet2Dialog::Sheet2Dialog(EngineerLogOwner& log, const DialogUnits& units, QWidget* parent)
    : RegisterSheet(2, log, units, kWidth, kHeight, parent) {
  PlaceButtons(true);
  for (int row = 0; row < kRows; ++row) {
    const int y = kFirstRowY + kRowPitch * row;
    // Row 3 lies at y 94; the label sits 4 units lower within the 16-unit-high views.
    PlaceRow(row, QRect(8, y + 4, 96, 8), QRect(108, y, 210, 16), QRect(322, y, 210, 16));
  }
  Place<QLabel>(kChipIdResult, 240, kChipIdY + 4, 78, 8);
  auto* chipId = Place<CHexEditBase>(kChipIdView, 322, kChipIdY, 80, 16);
  chipId->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipId->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Rows are sized first, so NowView(0) already stands where the Now column ended up.
  SetUpRows();
  SetUpNowView(*chipId, kChipIdBytes);
  // In the Now column, wherever the rows' views have put it.
  QRect place = chipId->geometry();
  place.setSize(place.size().expandedTo(OneRowViewSize(*chipId, kChipIdBytes)));
  // The chip ID view only moves right, to line up with the Now column.
  place.moveLeft(std::max(place.left(), NowView(0)->geometry().left()));
  chipId->setGeometry(place);
  FitCanvasToControls();
}

void Sheet2Dialog::ReadChipId() {
  ControlAs<QLabel>(kChipIdResult)->setText(UiText(TextId::kIdPass, Language()));
  const std::vector<uint8_t> id(kChipIdBytes, 0xFF);
  LoadView(*ControlAs<CHexEditBase>(kChipIdView), id);
}

}  // namespace tolvarex::app
