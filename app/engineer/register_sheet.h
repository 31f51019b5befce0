#pragma once
// Pages 0 to 2: up to eight registers, each a row with its name, an editable Set view and a
// read-only Now view; Read fills the Now views, Sync copies them into Set, and the bytes where
// Set and Now differ are marked in the Now views.
#include <QRect>
#include <array>
#include <cstdint>
#include <vector>

#include "sheet_page.h"

class QLabel;

namespace tolvarex::app {

class CHexEditBase;

class RegisterSheet : public SheetPage {
  Q_OBJECT
 public:
  static constexpr int kRows = 8;

  [[nodiscard]] CHexEditBase* SetView(int row) const { return set_[static_cast<size_t>(row)]; }
  [[nodiscard]] CHexEditBase* NowView(int row) const { return now_[static_cast<size_t>(row)]; }
  [[nodiscard]] int ItemCount() const { return static_cast<int>(Sheet().items.size()); }

  // For every register in turn, up to the first row with an empty Set or Now view, the Now
  // view shows its bytes that differ from Set marked.
  void Compare();
  void OnSync();

 protected:
  RegisterSheet(int sheet, EngineerLogOwner& log, const DialogUnits& units, int width, int height,
                QWidget* parent);

  // Creates row `row`'s three controls at template rectangles (x, y, width, height).
  void PlaceRow(int row, const QRect& label, const QRect& set, const QRect& now);
  // Row labels and views from the INI, each view at least as large as one row of the page's
  // longest register needs in its font; run once every row is placed.
  void SetUpRows();

  // A Set view changed (typed or pasted) or was reloaded by Read or Sync.
  virtual void SetValuesChanged() { Compare(); }
  void LoadReadBlock(std::span<const uint8_t> block) override;
  [[nodiscard]] std::vector<uint8_t> SetBytes(int row) const;
  [[nodiscard]] std::vector<uint8_t> NowBytes(int row) const;

 private:
  // Grows the Set and Now views to OneRowViewSize; the Now column moves right as far as the
  // Set column grew, so the two keep the template's gap.
  void FitViewsToFont();

  std::array<QLabel*, kRows> labels_{};
  std::array<CHexEditBase*, kRows> set_{};
  std::array<CHexEditBase*, kRows> now_{};
};

}  // namespace tolvarex::app
