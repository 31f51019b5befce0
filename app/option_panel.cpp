/*
 * Builds the option box through which the operator chooses a part's option groups and bits, and
 * copies each choice into the shared WriterContext. Every control is created once, named after its
 * control id, and found again by that name, so each later lookup relies on Place having named it.
 * SetUpPart resets the record and the controls for a new part, and Show writes a record's values
 * into either the Set controls or the Now displays. The change handlers keep the record in step
 * with the operator. Group 0 is a hexadecimal edit that is parsed on every text change; the other
 * groups store their list index, and a choice in the ISP memory group rebuilds the IAP memory
 * list.
 */
#include "option_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "control_ids.h"
#include "hex_digit_filter.h"
#include "log_format.h"
#include "option_items.h"

namespace tolvarex::app {
namespace {

constexpr int kGroupCount = 4;
constexpr int kBitCount = 8;
// A group or bit with this name, or with a null name, is one the part does not have.
constexpr const char* kNotPresent = "NA";

// The panel's rectangle and its group boxes, in the parent's dialog units.
constexpr QRect kPanel(7, 195, 368, 136);
// Boxes in reading order: 0 and 1 on the top row, 2 and 3 below, in the parent's dialog units.
constexpr std::array<int, kGroupCount> kGroupX{15, 151, 15, 151};
constexpr std::array<int, kGroupCount> kGroupY{231, 231, 278, 278};

QString Utf8(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

bool IsNotPresent(const char* name) {
  return name == nullptr || std::strcmp(name, kNotPresent) == 0;
}

bool IsMemoryGroup(const char* name) {
  return name != nullptr &&
         (std::strcmp(name, kIspMemory) == 0 || std::strcmp(name, kIapMemory) == 0);
}

}  // namespace

OptionPanel::OptionPanel(QWidget* parent, const DialogUnits& units, WriterContext& record,
                         RowLookup rows)
    : QGroupBox(parent), units_(units), record_(record), rows_(std::move(rows)) {
  setObjectName(QString::number(ids::kOptionGroup));
  setGeometry(units_.ToPixels(kPanel.x(), kPanel.y(), kPanel.width(), kPanel.height()));

  // Frames first, so the controls inside them lie on top.
  for (int g = 0; g < kGroupCount; ++g) {
    Place<QGroupBox>(ids::kGroupBox + g, kGroupX[g], kGroupY[g], 129, 44);
  }
  for (int g = 0; g < kGroupCount; ++g) {
    const int x = kGroupX[g];
    const int y = kGroupY[g];
    Place<QLabel>(ids::kSetLabel + g, x + 6, y + 11, 28, 8);
    Place<QLabel>(ids::kNowLabel + g, x + 6, y + 27, 28, 8);
    auto* combo = Place<QComboBox>(ids::kGroupCombo + g, x + 36, y + 9, 87, 14);
    auto* now = Place<QLineEdit>(ids::kGroupNowText + g, x + 36, y + 25, 87, 14);
    now->setReadOnly(true);
    // Group 0's list and Now edit stay hidden; the hex edits placed next take their exact
    // rectangles (15 + 36 = 51, 231 + 9 = 240 and 231 + 25 = 256).
    if (g == 0) {
      combo->hide();
      now->hide();
    }
  }
  auto* group0 = Place<QLineEdit>(ids::kGroup0Set, 51, 240, 87, 14);
  Place<QLineEdit>(ids::kGroup0Now, 51, 256, 87, 14)->setReadOnly(true);

  // A unit above the first row of boxes rather than resting on it.
  Place<QLabel>(ids::kSetHead, 280, 211, 18, 8);
  Place<QLabel>(ids::kNowHead, 299, 211, 20, 8);
  // Each bit row lies 12 units below the one before it: bit 0 at y 220, bit 7 at 304.
  for (int k = 0; k < kBitCount; ++k) {
    auto* set = Place<QCheckBox>(ids::kBitSet + k, 288, 220 + 12 * k, 10, 10);
    Place<QCheckBox>(ids::kBitNow + k, 300, 220 + 12 * k, 10, 10)->setEnabled(false);
    Place<QLabel>(ids::kBitLabel + k, 312, 221 + 12 * k, 60, 8);
    // activated and clicked fire for the operator's choice only, as a selection-change
    // notification does.
    connect(set, &QCheckBox::clicked, this, [this, k] { OnBitChanged(k); });
  }
  for (int g = 0; g < kGroupCount; ++g) {
    connect(Combo(g), &QComboBox::activated, this, [this, g] { OnGroupChanged(g); });
  }

  Combo(0)->setCurrentIndex(-1);
  HexDigitFilter::Attach(group0);
  // Five hexadecimal digits cover the 20 bits of kGroup0Max.
  group0->setMaxLength(5);
  // Every change, typed or set, reaches the record at once: whatever sends the record then
  // sends what the operator sees.
  connect(group0, &QLineEdit::textChanged, this, [this] { StoreGroup0(); });
}

template <class Widget>
Widget* OptionPanel::Place(int id, int x, int y, int width, int height) {
  // Placed in the parent's units and moved by the panel's pixel origin, so every control lands
  // on the pixel it would have as the parent's own child.
  auto* control = new Widget(this);
  control->setObjectName(QString::number(id));
  // pos() is the panel's pixel origin only after the constructor's setGeometry, so Place must run
  // after that call.
  control->setGeometry(units_.ToPixels(x, y, width, height).translated(-pos()));
  return control;
}

QComboBox* OptionPanel::Combo(int group) const {
  // Found by object name; the result is null for a group outside 0 .. 3, since no such combo was
  // placed.
  return findChild<QComboBox*>(QString::number(ids::kGroupCombo + group));
}

template <class Widget>
static Widget* Child(const QObject& panel, int id) {
  return panel.findChild<Widget*>(QString::number(id));
}

void OptionPanel::FillGroupCombo(QComboBox* combo, const BodyInfo& row, int group) {
  const BodyGroup& info = row.Groups[group];
  // Memory groups get the whole flash range here; OnGroupChanged later narrows the IAP list to
  // what the ISP choice leaves.
  const std::vector<std::string> items = IsMemoryGroup(info.GroupName)
                                             ? MemorySizeItems(info.ItemList, row.FlashSize)
                                             : SplitItemList(info.ItemList);
  for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
}

void OptionPanel::SetUpPart(const BodyInfo& row) {
  Child<QLineEdit>(*this, ids::kGroup0Set)
      ->setText(QString::fromStdString(FormatText("%05X", row.Groups[0].DefaultValue)));

  for (int g = 0; g < kGroupCount; ++g) {
    // Zeroed before the presence check, so a group the part lacks keeps 0 in the record.
    record_.GroupValue[g] = 0;
    QComboBox* combo = Combo(g);
    auto* box = Child<QGroupBox>(*this, ids::kGroupBox + g);
    combo->clear();
    const BodyGroup& group = row.Groups[g];
    const bool present = !IsNotPresent(group.GroupName);
    box->setEnabled(present);
    box->setTitle(present ? Utf8(group.GroupName) : QString::fromLatin1(kNotPresent));
    combo->setEnabled(present);
    Child<QWidget>(*this, ids::kSetLabel + g)->setEnabled(present);
    Child<QWidget>(*this, ids::kNowLabel + g)->setEnabled(present);
    if (!present) continue;
    FillGroupCombo(combo, row, g);
    const uint32_t selected = group.DefaultValue;
    // A default past the end of the list selects nothing, which InvalidSetField then reports for
    // that group.
    combo->setCurrentIndex(
        selected < static_cast<uint32_t>(combo->count()) ? static_cast<int>(selected) : -1);
    // Queued, so each reaction runs after the whole loop, when every list is filled; called
    // directly, the ISP reaction would rebuild an IAP list that a later pass of the loop then
    // clears and refills.
    QMetaObject::invokeMethod(
        this, [this, g] { OnGroupChanged(g); }, Qt::QueuedConnection);
  }
  // The loop above emptied the record's group 0; the edit kept its text.
  StoreGroup0();

  for (int k = 0; k < kBitCount; ++k) {
    record_.OptionBit[k] = 0;
    auto* box = Child<QCheckBox>(*this, ids::kBitSet + k);
    auto* label = Child<QLabel>(*this, ids::kBitLabel + k);
    box->setChecked(false);
    const BodyBit& bit = row.Bits[k];
    if (IsNotPresent(bit.BitName)) {
      box->setEnabled(false);
      label->setEnabled(false);
      label->clear();
      label->setToolTip(QString());
      box->setToolTip(QString());
      continue;
    }
    box->setEnabled(true);
    // The queued OnBitChanged then enables or disables the list linked to this bit, according to
    // its default.
    box->setChecked(bit.DefaultChecked != 0);
    label->setEnabled(true);
    label->setText(Utf8(bit.BitName));
    label->setToolTip(Utf8(bit.Tooltip));
    box->setToolTip(Utf8(bit.Tooltip));
    QMetaObject::invokeMethod(
        this, [this, k] { OnBitChanged(k); }, Qt::QueuedConnection);
  }

  // The Now side is cleared for every slot, whether or not the part has it.
  for (int g = 0; g < kGroupCount; ++g) Child<QLineEdit>(*this, ids::kGroupNowText + g)->clear();
  for (int k = 0; k < kBitCount; ++k) Child<QCheckBox>(*this, ids::kBitNow + k)->setChecked(false);
}

void OptionPanel::StoreGroup0() {
  // Invalid text leaves the record's earlier group-0 value in place; InvalidSetField is what stops
  // a command from using it.
  if (const std::optional<uint32_t> value = Group0Value()) record_.GroupValue[0] = *value;
}

void OptionPanel::OnGroupChanged(int group) {
  const BodyInfo* row = rows_(record_.PartIndex);
  QComboBox* combo = Combo(group);
  // Group 0's value is the number in its edit; its hidden list chooses nothing.
  if (group == 0) {
    StoreGroup0();
    return;
  }
  // With nothing chosen, currentIndex is -1, and the cast stores it as 0xFFFFFFFF.
  record_.GroupValue[group] = static_cast<uint32_t>(combo->currentIndex());
  // Only the group whose box title is the ISP memory name drives the IAP list; SetUpPart set that
  // title from the row's group name.
  if (row == nullptr ||
      Child<QGroupBox>(*this, ids::kGroupBox + group)->title() != QLatin1String(kIspMemory)) {
    return;
  }
  // The IAP list offers what the ISP choice leaves of the flash.
  int iap = -1;
  for (int f = 0; f < kGroupCount && iap < 0; ++f) {
    const char* name = row->Groups[f].GroupName;
    if (name != nullptr && std::strcmp(name, kIapMemory) == 0) iap = f;
  }
  if (iap < 0) return;
  QComboBox* iapCombo = Combo(iap);
  // Keeps the IAP choice across the rebuild; if IAP was at 6 and only 4 items remain, it becomes
  // 3, and an empty list gives -1, which selects nothing.
  int selection = std::max(iapCombo->currentIndex(), 0);
  iapCombo->clear();
  for (const std::string& item :
       MemorySizeItems(row->Groups[iap].ItemList, row->FlashSize, combo->currentIndex())) {
    iapCombo->addItem(QString::fromStdString(item));
  }
  selection = std::min(selection, iapCombo->count() - 1);
  iapCombo->setCurrentIndex(selection);
  // Stores the new IAP index in the record; the recursion stops there because the IAP box's title
  // is not the ISP name.
  OnGroupChanged(iap);
}

void OptionPanel::OnBitChanged(int bit) {
  const bool checked = Child<QCheckBox>(*this, ids::kBitSet + bit)->isChecked();
  record_.OptionBit[bit] = checked ? 1 : 0;
  const BodyInfo* row = rows_(record_.PartIndex);
  if (row == nullptr) return;
  // LinkedGroup counts from 1: the values 1 to 4 stand for groups 0 to 3, and any other value
  // links nothing; a checked bit enables its group's list.
  const uint32_t linked = row->Bits[bit].LinkedGroup;
  if (linked >= 1 && linked <= kGroupCount)
    Combo(static_cast<int>(linked) - 1)->setEnabled(checked);
}

void OptionPanel::Show(const WriterContext& record, OptionMode mode) {
  const BodyInfo* row = rows_(record.PartIndex);
  if (row == nullptr) return;
  // In Set mode group 0 is masked to 20 bits (0x123456 shows as 23456), so ParseGroup0Text accepts
  // it back; the Now display shows the whole word.
  const bool set = mode == OptionMode::kSet;
  // Also in mode "Set", so that the edit Write Options reads agrees with a loaded record.
  Child<QLineEdit>(*this, set ? ids::kGroup0Set : ids::kGroup0Now)
      ->setText(QString::fromStdString(
          FormatText("%05X", set ? record.GroupValue[0] & 0xFFFFFu : record.GroupValue[0])));
  for (int g = 0; g < kGroupCount; ++g) {
    const BodyGroup& group = row->Groups[g];
    if (IsNotPresent(group.GroupName)) continue;
    const uint32_t value = record.GroupValue[g];
    if (set) {
      QComboBox* combo = Combo(g);
      // setCurrentIndex does not emit activated, so Show touches neither the record nor the IAP
      // list.
      combo->setCurrentIndex(value < static_cast<uint32_t>(combo->count()) ? static_cast<int>(value)
                                                                           : -1);
      continue;
    }
    std::string text;
    // A memory group shows its value as a size; any other group shows the item at that index, or
    // nothing when the index lies past the list.
    if (IsMemoryGroup(group.GroupName)) {
      text = MemorySizeText(group.ItemList, value);
    } else {
      const std::vector<std::string> items = SplitItemList(group.ItemList);
      if (value < items.size()) text = items[value];
    }
    Child<QLineEdit>(*this, ids::kGroupNowText + g)->setText(QString::fromStdString(text));
  }
  for (int k = 0; k < kBitCount; ++k) {
    if (IsNotPresent(row->Bits[k].BitName)) continue;
    Child<QCheckBox>(*this, (set ? ids::kBitSet : ids::kBitNow) + k)
        ->setChecked(record.OptionBit[k] != 0);
  }
}

// Example: "1a2B" gives 0x1A2B and "FFFFF" gives kGroup0Max; six or more characters are refused
// before any digit is read.
std::optional<uint32_t> ParseGroup0Text(std::string_view text) {
  constexpr size_t kMaxDigits = 5;
  if (text.empty() || text.size() > kMaxDigits) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    value = (value << 4) | digit;
  }
  return value <= kGroup0Max ? std::optional<uint32_t>(value) : std::nullopt;
}

std::optional<uint32_t> OptionPanel::Group0Value() const {
  return ParseGroup0Text(Child<QLineEdit>(*this, ids::kGroup0Set)->text().toStdString());
}

std::string OptionPanel::InvalidSetField() const {
  const BodyInfo* row = rows_(record_.PartIndex);
  if (row == nullptr) return {};
  // Groups are checked from 0 to 3, so the name returned belongs to the first invalid one.
  for (int g = 0; g < kGroupCount; ++g) {
    const char* name = row->Groups[g].GroupName;
    if (IsNotPresent(name)) continue;
    // A list disabled by its unchecked bit sends nothing that matters.
    const bool valid = g == 0 ? Group0Value().has_value()
                              : !Combo(g)->isEnabled() || Combo(g)->currentIndex() >= 0;
    if (!valid) return name;
  }
  return {};
}

void OptionPanel::LockSetControls(bool locked) {
  if (!locked) {
    // QPointer turns a control that was deleted while locked into null, and such a control is
    // skipped.
    for (const QPointer<QWidget>& control : locked_) {
      if (control) control->setEnabled(true);
    }
    locked_.clear();
    return;
  }
  // The Set side: the group-0 edit, all four lists including group 0's hidden one, and the eight
  // Set check boxes.
  std::vector<int> setIds{ids::kGroup0Set};
  for (int g = 0; g < kGroupCount; ++g) setIds.push_back(ids::kGroupCombo + g);
  for (int k = 0; k < kBitCount; ++k) setIds.push_back(ids::kBitSet + k);
  for (int id : setIds) {
    auto* control = findChild<QWidget*>(QString::number(id));
    // Controls that were already disabled are left off the list, so unlocking does not turn them
    // on.
    if (control == nullptr || !control->isEnabled()) continue;
    control->setEnabled(false);
    locked_.emplace_back(control);
  }
}

}  // namespace tolvarex::app
