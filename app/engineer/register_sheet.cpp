/*
 * Shared behavior of the register pages. A subclass places eight rows through PlaceRow, then
 * SetUpRows fills them once from the sheet's INI items and grows them to the font. Set edits, Read
 * and Sync all end in SetValuesChanged, which by default runs Compare to mark each Now view
 * against its Set view. Read hands a block to LoadReadBlock, which fills the Now views; Sync
 * copies Now into Set.
 */
#include "register_sheet.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "engineer_views.h"
#include "hex_edit_base.h"
#include "register_block.h"

namespace tolvarex::app {

RegisterSheet::RegisterSheet(int sheet, EngineerLogOwner& log, const DialogUnits& units, int width,
                             int height, QWidget* parent)
    : SheetPage(sheet, log, units, width, height, parent) {}

void RegisterSheet::PlaceRow(int row, const QRect& label, const QRect& set, const QRect& now) {
  const auto i = static_cast<size_t>(row);
  labels_[i] = Place<QLabel>(kRowLabel + row, label.x(), label.y(), label.width(), label.height());
  set_[i] = Place<CHexEditBase>(kSetView + row, set.x(), set.y(), set.width(), set.height());
  now_[i] = Place<CHexEditBase>(kNowView + row, now.x(), now.y(), now.width(), now.height());
  // One register a row: the views never scroll, so a Now view keeps its size and its marks.
  for (CHexEditBase* view : {set_[i], now_[i]}) {
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  // Every change to a Set view triggers a new comparison.
  connect(set_[i], &CHexEditBase::changed, this, [this] { SetValuesChanged(); });
}

void RegisterSheet::SetUpRows() {
  // The Sync button must already exist, so PlaceButtons(true) has to run before this.
  connect(ControlAs<QPushButton>(kSyncButton), &QPushButton::clicked, this, [this] { OnSync(); });
  for (int row = 0; row < kRows; ++row) {
    const auto i = static_cast<size_t>(row);
    // Rows past the INI items get no label and a disabled Set view, sized to the page's largest
    // item width.
    const bool used = row < ItemCount();
    if (used) {
      const EngineerItem& item = Sheet().items[i];
      const auto size = static_cast<uint32_t>(item.size);
      labels_[i]->setText(QString::fromStdString(item.name) + QStringLiteral(" : "));
      // Row width equals register length, so each register fills exactly one row.
      SetUpSetView(*set_[i], size, size);
      SetUpNowView(*now_[i], size);
    } else {
      labels_[i]->clear();
      set_[i]->SetRowBytes(static_cast<uint32_t>(MaxItemSize(SheetIndex())));
      now_[i]->SetRowBytes(static_cast<uint32_t>(MaxItemSize(SheetIndex())));
    }
    set_[i]->setEnabled(used);
  }
  FitViewsToFont();
}

void RegisterSheet::FitViewsToFont() {
  int widest = 0;
  for (const EngineerItem& item : Sheet().items) widest = std::max(widest, item.size);
  // With no items, or only zero-sized ones, the template sizes stay.
  if (widest == 0) return;
  const QSize need = OneRowViewSize(*set_[0], static_cast<uint32_t>(widest));
  // The gap is taken from row 0 before anything grows.
  const int gap = now_[0]->geometry().left() - set_[0]->geometry().right();
  for (size_t i = 0; i < kRows; ++i) {
    QRect set = set_[i]->geometry();
    set.setSize(set.size().expandedTo(need));
    set_[i]->setGeometry(set);
    QRect now = now_[i]->geometry();
    now.setSize(now.size().expandedTo(need));
    // Example: Set left 108, width 210 (right 317) and Now left 322 give a gap of 5. If Set widens
    // to 250, its right is 357 and Now moves to 362.
    now.moveLeft(std::max(now.left(), set.right() + gap));
    now_[i]->setGeometry(now);
  }
  FitCanvasToControls();
}

std::vector<uint8_t> RegisterSheet::SetBytes(int row) const { return ViewBytes(*SetView(row)); }
std::vector<uint8_t> RegisterSheet::NowBytes(int row) const { return ViewBytes(*NowView(row)); }

void RegisterSheet::Compare() {
  for (int row = 0; row < ItemCount(); ++row) {
    const std::vector<uint8_t> set = SetBytes(row);
    // The loop stops at the first empty row rather than skipping it. Before any Read the Now views
    // are empty, so nothing is marked.
    if (set.empty() || NowView(row)->Length() == 0) break;
    MarkDifferences(*NowView(row), set);
  }
}

void RegisterSheet::LoadReadBlock(std::span<const uint8_t> block) {
  const bool bitPage = KindOfSheet(SheetIndex()) == SheetKind::kBits;
  for (int row = 0; row < ItemCount(); ++row) {
    const EngineerItem& item = Sheet().items[static_cast<size_t>(row)];
    // The Now view's earlier marks would show through the new bytes.
    NowView(row)->SetOverlayPaint(false);
    // A register outside the block reads as 0xFF bytes; bit pages reverse the byte order.
    LoadView(*NowView(row), RegisterFromBlock(block, item.addrOffset, item.size, bitPage));
  }
  SetValuesChanged();
}

void RegisterSheet::OnSync() {
  for (int row = 0; row < ItemCount(); ++row) {
    const auto size = static_cast<size_t>(Sheet().items[static_cast<size_t>(row)].size);
    const std::vector<uint8_t> now = NowBytes(row);
    std::vector<uint8_t> bytes(size, 0xFF);
    // A Now view shorter than the register leaves 0xFF in the rest; a longer one is cut.
    std::copy_n(now.begin(), std::min(size, now.size()), bytes.begin());
    LoadView(*SetView(row), bytes);
  }
  SetValuesChanged();
}

}  // namespace tolvarex::app
