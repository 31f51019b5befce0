#pragma once
// The library's part catalogue as the window lists it: rows by index or name, and the series.
#include <QString>
#include <cstdint>
#include <span>

#include "tolvarex/tolvarex.h"

namespace tolvarex::app {

class PartCatalogue {
 public:
  using Source = int32_t (*)(const BodyInfo**);

  // Reads the rows once; a source that gives none or a null table leaves the catalogue empty.
  explicit PartCatalogue(Source source);

  [[nodiscard]] std::span<const BodyInfo> Rows() const { return {rows_, count_}; }
  // nullptr outside the catalogue (-1 included).
  [[nodiscard]] const BodyInfo* Row(int32_t index) const;
  // The first row of that name; -1 when none has it.
  [[nodiscard]] int32_t IndexOf(const QString& name) const;
  // Every row's SeriesMask bits together.
  [[nodiscard]] uint32_t SeriesUnion() const { return seriesUnion_; }

  // The name of a series by its bit number; "" for a bit without one.
  [[nodiscard]] static QString SeriesName(int bit);
  // The bit of a series name; -1 when no series has it.
  [[nodiscard]] static int SeriesBit(const QString& name);

 private:
  const BodyInfo* rows_ = nullptr;
  uint32_t count_ = 0;
  uint32_t seriesUnion_ = 0;
};

}  // namespace tolvarex::app
