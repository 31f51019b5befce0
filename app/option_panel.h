#pragma once
// The option panel: one box per option group (a list, or for group 0 a hexadecimal edit), a
// check box per option bit, each with its "Set" control and its read-only "Now" display.
#include <QGroupBox>
#include <cstdint>
#include <functional>

#include "dialog_units.h"
#include "tolvarex/tolvarex.h"

class QComboBox;

namespace tolvarex::app {

enum class OptionMode { kSet, kNow };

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
  // The group-0 edit read as hexadecimal: digits up to the first other character.
  [[nodiscard]] uint32_t Group0Value() const;

  void OnGroupChanged(int group);
  void OnBitChanged(int bit);

 private:
  template <class Widget>
  Widget* Place(int id, int x, int y, int width, int height);
  [[nodiscard]] QComboBox* Combo(int group) const;
  void FillGroupCombo(QComboBox* combo, const BodyInfo& row, int group);

  const DialogUnits& units_;
  WriterContext& record_;
  RowLookup rows_;
};

}  // namespace tolvarex::app
