#pragma once
// The series and part lists: what they offer from the catalogue, which part they show, and the
// part in use following the operator's pick. What a new part means for the rest of the window
// is the window's: it hears of it through partChanged.
#include <QObject>
#include <cstdint>

#include "part_catalogue.h"
#include "tolvarex/tolvarex.h"

class QComboBox;

namespace tolvarex::app {

class PartSelector final : public QObject {
  Q_OBJECT

 public:
  // The lists are the window's controls and outlive the selector. The record's part index is
  // the part in use; the selector changes nothing else in it.
  PartSelector(QComboBox& series, QComboBox& parts, const PartCatalogue& catalogue,
               WriterContext& record);
  PartSelector(const PartSelector&) = delete;
  PartSelector& operator=(const PartSelector&) = delete;

  // Every series of the catalogue, the first one chosen, and its parts as FillPartList.
  void FillSeriesList();
  // The parts of the chosen series, the first one chosen, then as SelectPart.
  void FillPartList();
  // The part the list shows becomes the part in use when it is another one; nothing when the
  // list shows none.
  void SelectPart();
  // The lists switched to catalogue row `index`, as the operator would pick it, starting from
  // the part the list shows rather than the record's, which a load may already have set. False
  // for an index outside the catalogue, with nothing changed.
  bool ShowPart(int32_t index);

 signals:
  // The part in use became `row`; the record's part index already names it.
  void partChanged(const BodyInfo& row);

 private:
  // The catalogue index of the part the list shows; -1 for none.
  [[nodiscard]] int32_t ListedPart() const;

  QComboBox& series_;
  QComboBox& parts_;
  const PartCatalogue& catalogue_;
  WriterContext& record_;
};

}  // namespace tolvarex::app
