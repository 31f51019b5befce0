#pragma once
// The main window's own controls as designed: the kind of each, its rectangle in dialog units,
// whether it starts hidden or disabled, and how it follows the client's size. The code and option
// panels place their inner controls themselves; here they only move and grow with the client.
#include <QHash>
#include <QRect>
#include <QSize>
#include <initializer_list>
#include <utility>
#include <vector>

#include "dialog_units.h"
#include "main_window_layout.h"

class QScreen;
class QWidget;

namespace tolvarex::app {

class MainWindowPlacement {
 public:
  // Controls are created in two layers: the message frame and the banner first, so that what
  // lies on them (the verdict, which the window creates in between, and the rest) comes later.
  enum class Layer { kBack, kFront };

  // Sizes `client` as designed; the controls it gets are created by Create.
  MainWindowPlacement(QWidget& client, const DialogUnits& units);
  MainWindowPlacement(const MainWindowPlacement&) = delete;
  MainWindowPlacement& operator=(const MainWindowPlacement&) = delete;

  // The client area as designed, in pixels.
  [[nodiscard]] static QSize DesignedSize(const DialogUnits& units);
  // The window's size: the designed client area under a menu bar menuHeight high, or less
  // where the screen is smaller. A null screen bounds nothing.
  [[nodiscard]] static QSize WindowSize(const DialogUnits& units, int menuHeight,
                                        const QScreen* screen);

  // The layer's controls in the order of the table, each at its designed rectangle with its id
  // as its objectName.
  void Create(Layer layer);
  // Once every control exists, the panels included: LayOut moves them from then on, and the
  // client may be as short as the buttons' columns allow.
  void Finish();
  // Tab goes through the buttons, then through the controls of each panel in the order given,
  // then on to the message pane.
  void ChainTabs(std::initializer_list<QWidget*> panels) const;
  // Every control that moves or grows to where it goes for the client's present size. The
  // banner, what lies on it and the part lists keep their top; the banner and the part list
  // span the width, and what lies on the banner's right end stays there.
  void LayOut() const;
  // Shows the Engineer and Insert ISP-code buttons; the part list makes room for the latter.
  void ShowEngineerCommands();
  // Captions that name the field to their right get the width their text needs, growing to
  // the left rather than being cut.
  void FitCaptions() const;
  // Where a control was created, in pixels; empty for an id not created here.
  [[nodiscard]] QRect Slot(int id) const { return slots_.value(id); }

 private:
  QWidget& client_;
  const DialogUnits& units_;
  MainWindowLayout layout_;
  QHash<int, QRect> slots_;
  std::vector<std::pair<int, QWidget*>> moved_;  // the controls the layout moves, by id
};

}  // namespace tolvarex::app
