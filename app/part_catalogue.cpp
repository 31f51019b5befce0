/*
 * Holds the library's row table as a pointer and a count, both read once at construction, and
 * checks every index lookup against that count. A fixed table maps SeriesMask bit numbers to
 * series names and back.
 */
#include "part_catalogue.h"

#include <array>

namespace tolvarex::app {
namespace {

// Series names by bit number of a row's SeriesMask; only bit 0 is in use.
constexpr std::array<const char*, 32> kSeriesNames{"47R210 Series"};

}  // namespace

PartCatalogue::PartCatalogue(Source source) {
  const int32_t count = source(&rows_);
  // A zero or negative count, or a null table, sets the count to 0, so Rows is empty and Row
  // returns nullptr for every index.
  count_ = count > 0 && rows_ != nullptr ? static_cast<uint32_t>(count) : 0;
  // Example: rows with masks 0x1 and 0x4 give a union of 0x5.
  for (const BodyInfo& row : Rows()) seriesUnion_ |= row.SeriesMask;
}

const BodyInfo* PartCatalogue::Row(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= count_) return nullptr;
  return &rows_[index];
}

int32_t PartCatalogue::IndexOf(const QString& name) const {
  for (uint32_t i = 0; i < count_; ++i) {
    // A null row name is compared as the empty string.
    if (name == QString::fromUtf8(rows_[i].Name != nullptr ? rows_[i].Name : "")) {
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

QString PartCatalogue::SeriesName(int bit) {
  if (bit < 0 || bit >= static_cast<int>(kSeriesNames.size())) return {};
  // Only entry 0 has a name; bits 1 to 31 hold null and give an empty name.
  const char* name = kSeriesNames[static_cast<size_t>(bit)];
  return QString::fromUtf8(name != nullptr ? name : "");
}

int PartCatalogue::SeriesBit(const QString& name) {
  for (int bit = 0; bit < static_cast<int>(kSeriesNames.size()); ++bit) {
    if (name == SeriesName(bit)) return bit;
  }
  return -1;
}

}  // namespace tolvarex::app
