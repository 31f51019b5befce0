#pragma once
// The engineer window: a tab control whose tabs come from "Engineer.ini" over four pages that
// always exist. Each use of the Engineer command opens another one; each deletes itself when
// closed. All of them log through the owner's message log.
#include <QDialog>
#include <array>
#include <memory>

#include "dialog_units.h"

class QTabBar;

namespace tolvarex::app {

class SheetPage;
class EngineerLogOwner;

class CEngineerDlg final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTabControl = 1221;
  // The pages' objectNames are their template numbers, 141 to 144.
  static constexpr int kFirstPageTemplate = 141;

  // Reads "Engineer.ini" in the working directory; modeless, deleted on close.
  CEngineerDlg(std::unique_ptr<EngineerLogOwner> log, QWidget* owner);
  ~CEngineerDlg() override;
  CEngineerDlg(const CEngineerDlg&) = delete;
  CEngineerDlg& operator=(const CEngineerDlg&) = delete;

  [[nodiscard]] QTabBar* Tabs() const { return tabs_; }
  [[nodiscard]] SheetPage* Page(int index) const { return pages_[static_cast<size_t>(index)]; }
  [[nodiscard]] int CurrentPage() const { return current_; }

 protected:
  // Exactly one notch (+120 or -120) scrolls the current page one line; other turns nothing.
  void wheelEvent(QWheelEvent* event) override;

 private:
  void SelectPage(int index);

  std::unique_ptr<EngineerLogOwner> log_;
  DialogUnits units_;
  QTabBar* tabs_ = nullptr;
  std::array<SheetPage*, 4> pages_{};
  int current_ = 0;
};

}  // namespace tolvarex::app
