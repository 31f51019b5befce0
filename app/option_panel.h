#pragma once
// The option panel: one box per option group (a list, or for group 0 a hexadecimal edit), a
// check box per option bit, each with its "Set" control and its read-only "Now" display.
#include <QGroupBox>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialog_units.h"
#include "tolvarex/tolvarex.h"

class QComboBox;

namespace tolvarex::app {

enum class OptionMode { kSet, kNow };

// Group 0's highest value: the option word holds it in 20 bits.
inline constexpr uint32_t kGroup0Max = 0xFFFFF;

// The group-0 text as a value: one to five hexadecimal digits and nothing else. Empty text,
// any other character or a value past 20 bits gives nullopt: such a text holds no value.
[[nodiscard]] std::optional<uint32_t> ParseGroup0Text(std::string_view text);

class OptionPanel : public QGroupBox {
  Q_OBJECT

 public:
  // The catalogue row of a part index; nullptr outside the catalogue.
  using RowLookup = std::function<const BodyInfo*(int32_t partIndex)>;

  // Placed at the option frame's rectangle of the parent, in the parent's dialog units. The
  // choices are written into record, whose part index picks the row.
  OptionPanel(QWidget* parent, const DialogUnits& units, WriterContext& record, RowLookup rows);
  OptionPanel(const OptionPanel&) = delete;
  OptionPanel& operator=(const OptionPanel&) = delete;

  // Lists and bits of a newly chosen part at their defaults, written into the record; the
  // "Now" displays are emptied. Queues the group and bit reactions as a selection would.
  void SetUpPart(const BodyInfo& row);
  // Shows a record's options in the "Set" controls or the "Now" displays; queues nothing.
  void Show(const WriterContext& record, OptionMode mode);
  // The group-0 edit's value; nullopt while it holds none (see ParseGroup0Text).
  [[nodiscard]] std::optional<uint32_t> Group0Value() const;
  // The name of the first "Set" control that holds no valid value (an empty or out-of-range
  // group-0 text, a shown group list with nothing chosen); empty when every one does. The
  // record holds a control's value only while it is valid, so a command must not go on
  // past such a field with whatever the record held before.
  [[nodiscard]] std::string InvalidSetField() const;

  // The "Set" controls take no change while locked (a released project's options); the option
  // buttons and the "Now" displays stay as they are. Unlocking enables again only what the lock
  // disabled, so the part's own rule of which controls apply is kept.
  void LockSetControls(bool locked);

  void OnGroupChanged(int group);
  void OnBitChanged(int bit);

 private:
  template <class Widget>
  Widget* Place(int id, int x, int y, int width, int height);
  [[nodiscard]] QComboBox* Combo(int group) const;
  void FillGroupCombo(QComboBox* combo, const BodyInfo& row, int group);
  // The group-0 text into the record, when it holds a value.
  void StoreGroup0();

  const DialogUnits& units_;
  WriterContext& record_;
  RowLookup rows_;
  std::vector<QPointer<QWidget>> locked_;
};

}  // namespace tolvarex::app
