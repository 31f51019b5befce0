#pragma once
// Where the main window's controls go when its client area is not the designed size: the code
// buffer and the message log take what the window gains, the code buffer gives up what it
// lacks, the band above them spans the width, and the rest keeps its place. Rectangles in
// pixels; no widgets.
#include <QHash>
#include <QRect>
#include <QSize>

namespace tolvarex::app {

class MainWindowLayout {
 public:
  enum class Role {
    // Keeps its designed place.
    kFixed,
    // Above the code frame, keeping its top: a wide control keeps its left edge and takes the
    // width gained (the banner, the part list); one at the right follows the right edge (what
    // lies on the banner's right end, a button beside the part list).
    kTopWide,
    kTopRight,
    // Button columns beside the code frame. The left keeps its x, the right follows the right
    // edge; on a client shorter than designed both close up so that they end where the code
    // frame ends.
    kLeftColumn,
    kRightColumn,
    // Takes all the width gained, half the height gained and all the height given up.
    kCodeFrame,
    // Below the code frame: follows its bottom edge.
    kBelow,
    // Below the code frame on the right: follows its bottom edge and takes the width and the
    // other half of the height gained. Given up height is not its: the option panel beside it
    // sets how tall that band is.
    kBelowRight,
  };

  // minButtonGap: the least space between two buttons of a column once it has closed up.
  MainWindowLayout(QSize designed, int minButtonGap);

  // A control at its designed rectangle; a key added twice keeps the last.
  void Add(int key, Role role, const QRect& designed);

  // How many pixels shorter than designed the client may be: until two buttons of a column
  // stand minButtonGap apart. 0 without columns.
  [[nodiscard]] int MaxShrink() const;
  // The designed width and the designed height less MaxShrink.
  [[nodiscard]] QSize MinimumSize() const;

  // The control's rectangle in a client of this size; a client below MinimumSize is laid out
  // as if it had that size. An unknown key gives an empty rectangle.
  [[nodiscard]] QRect Place(int key, QSize client) const;
  [[nodiscard]] Role RoleOf(int key) const { return entries_.value(key).role; }

 private:
  struct Entry {
    Role role = Role::kFixed;
    QRect designed;
  };
  struct Column {
    int top = 0;      // first button's top
    int lastTop = 0;  // last button's top
  };
  [[nodiscard]] Column ColumnOf(Role role) const;
  // Tops in a column move toward its first button so that the last one rises by shrink.
  [[nodiscard]] static int CloseUp(int top, const Column& column, int shrink);

  QSize designed_;
  int minButtonGap_;
  QHash<int, Entry> entries_;
};

}  // namespace tolvarex::app
