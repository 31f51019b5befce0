#include "part_selector.h"

#include <QComboBox>

namespace tolvarex::app {
namespace {

QString Utf8(const char* text) { return QString::fromUtf8(text != nullptr ? text : ""); }

}  // namespace

PartSelector::PartSelector(QComboBox& series, QComboBox& parts, const PartCatalogue& catalogue,
                           WriterContext& record)
    : series_(series), parts_(parts), catalogue_(catalogue), record_(record) {
  // activated fires for the operator's choice only, as a selection-change notification does.
  connect(&series_, &QComboBox::activated, this, [this] { FillPartList(); });
  connect(&parts_, &QComboBox::activated, this, [this] { SelectPart(); });
}

void PartSelector::FillSeriesList() {
  series_.clear();
  for (int bit = 0; bit < 32; ++bit) {
    if ((catalogue_.SeriesUnion() >> bit) & 1u) series_.addItem(PartCatalogue::SeriesName(bit));
  }
  series_.setCurrentIndex(series_.count() > 0 ? 0 : -1);
  FillPartList();
}

void PartSelector::FillPartList() {
  parts_.clear();
  const int series = PartCatalogue::SeriesBit(series_.currentText());
  if (series >= 0) {
    for (const BodyInfo& row : catalogue_.Rows()) {
      if ((row.SeriesMask & catalogue_.SeriesUnion()) == (1u << series)) {
        parts_.addItem(Utf8(row.Name));
      }
    }
  }
  parts_.setCurrentIndex(parts_.count() > 0 ? 0 : -1);
  SelectPart();
}

void PartSelector::SelectPart() {
  const int32_t index = ListedPart();
  if (index < 0 || index == record_.PartIndex) return;
  record_.PartIndex = index;
  emit partChanged(*catalogue_.Row(index));
}

bool PartSelector::ShowPart(int32_t index) {
  const BodyInfo* row = catalogue_.Row(index);
  if (row == nullptr) return false;
  // Without this a part first in its list would not count as a change from the part the
  // lists showed, and the window would keep that part's panels.
  record_.PartIndex = ListedPart();
  int series = -1;
  for (int c = 0; c < 32 && series < 0; ++c) {
    if ((row->SeriesMask >> c) & 1u) series = c;
  }
  if (series >= 0) {
    series_.setCurrentIndex(
        series_.findText(PartCatalogue::SeriesName(series), Qt::MatchStartsWith));
    FillPartList();
  }
  parts_.setCurrentIndex(parts_.findText(Utf8(row->Name), Qt::MatchStartsWith));
  SelectPart();
  return true;
}

int32_t PartSelector::ListedPart() const { return catalogue_.IndexOf(parts_.currentText()); }

}  // namespace tolvarex::app
