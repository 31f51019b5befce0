#pragma once
// What the four engineer pages share: the page's INI section, its controls on a canvas of the
// template's full size that scrolls inside the page, and the Write and Read commands with
// their log lines. None of the pages talks to the writer.
#include <QHash>
#include <QWidget>
#include <cstdint>
#include <span>

#include "dialog_units.h"
#include "engineer_config.h"
#include "page_scroll.h"

class QPainter;
class QScrollBar;

namespace tolvarex::app {

class EngineerLogOwner;

// Control ids of the page templates.
enum SheetControl : int {
  kWriteButton = 1223,
  kReadButton = 1224,
  kBitBox = 1249,    // + 32 * row + bit
  kBitLabel = 1505,  // + 32 * row + bit
  kRowLabel = 1761,  // + row
  kSetView = 1769,   // + row
  kNowView = 1777,   // + row
  kChipIdResult = 1786,
  kChipIdView = 1787,
  kSyncButton = 1789,
};

class SheetPage : public QWidget {
  Q_OBJECT
 public:
  ~SheetPage() override;
  SheetPage(const SheetPage&) = delete;
  SheetPage& operator=(const SheetPage&) = delete;

  [[nodiscard]] int SheetIndex() const { return sheet_; }
  [[nodiscard]] const EngineerSheet& Sheet() const { return config_; }
  [[nodiscard]] bool Compared() const { return compared_; }
  [[nodiscard]] const PageScroll& Scroll() const { return scroll_; }
  // The template's height in pixels, taken before any sizing.
  [[nodiscard]] int FullHeight() const { return fullHeight_; }
  // The control with this template id on this page, or nullptr.
  [[nodiscard]] QWidget* Control(int id) const { return controls_.value(id, nullptr); }
  template <class Widget>
  [[nodiscard]] Widget* ControlAs(int id) const {
    return qobject_cast<Widget*>(Control(id));
  }

  // One scroll-bar command; the contents follow the bar.
  void ScrollPage(PageScroll::Action action, int thumbPosition = 0);

  void OnWrite();
  void OnRead();

 protected:
  // Reads the page's section; the template is width x height dialog units.
  SheetPage(int sheet, EngineerLogOwner& log, const DialogUnits& units, int width, int height,
            QWidget* parent);

  // A control on the canvas at a template rectangle; objectName is its id.
  template <class Widget>
  Widget* Place(int id, int x, int y, int width, int height) {
    auto* control = PlaceControl<Widget>(canvas_, units_, id, x, y, width, height);
    if (id != 0) controls_.insert(id, control);
    return control;
  }
  // Write, Read and, when asked, Sync, in the top row of the template.
  void PlaceButtons(bool withSync);
  [[nodiscard]] QWidget* Canvas() const { return canvas_; }
  // After controls grew past the template: the canvas grows to hold them all, with the
  // template's margin on the right and below.
  void FitCanvasToControls();
  [[nodiscard]] EngineerLogOwner& Log() const { return log_; }
  [[nodiscard]] int32_t Language() const;

  // Read, page by page: before the block is read (page 2's chip ID), then with the block.
  virtual void ReadChipId() {}
  virtual void LoadReadBlock(std::span<const uint8_t> block) = 0;
  // Drawing of the page's own beneath its controls, in canvas coordinates.
  virtual void PaintCanvas(QPainter& painter);

  void resizeEvent(QResizeEvent* event) override;

 private:
  class CanvasWidget;
  void SyncBar();
  void SaveReadBlock(std::span<const uint8_t> block) const;

  int sheet_;
  EngineerLogOwner& log_;
  DialogUnits units_;
  EngineerSheet config_;
  bool compared_ = false;
  int fullHeight_ = 0;
  PageScroll scroll_;
  QWidget* canvas_ = nullptr;
  QScrollBar* bar_ = nullptr;
  QHash<int, QWidget*> controls_;
};

}  // namespace tolvarex::app
