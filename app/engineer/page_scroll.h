#pragma once
// The vertical scrolling of a page that is taller than the room it is shown in. The bar
// counts in its own units; the contents move `Factor()` pixels per unit, so that the bar's
// travel covers the hidden part of the page plus an 8-pixel margin.
#include <cstdint>

namespace tolvarex::app {

class PageScroll {
 public:
  enum class Action { kLineUp, kLineDown, kPageUp, kPageDown, kThumbTrack, kOther };

  // A new visible height for a page of fullHeight pixels: bar and contents back to the top.
  void Resize(int visibleHeight, int fullHeight);

  // Moves the bar; returns how far the contents move down in pixels (negative: up).
  // thumbPosition is the bar position for kThumbTrack and ignored otherwise.
  int Apply(Action action, int thumbPosition = 0);

  [[nodiscard]] int Maximum() const { return max_; }
  [[nodiscard]] int PageSize() const { return page_; }
  [[nodiscard]] int Position() const { return position_; }
  // Highest position: max - page, where a line down stops. Page down stops there too, so the
  // contents always stand Factor() * Position() pixels above their place.
  [[nodiscard]] int PositionLimit() const;
  // Pixels per bar unit; 1 when the page leaves nothing to scroll.
  [[nodiscard]] int Factor() const;
  [[nodiscard]] int Line() const { return max_ / 20; }
  // How far the contents stand above their unscrolled place, in pixels.
  [[nodiscard]] int ContentOffset() const { return offset_; }

 private:
  void MoveTo(int position);

  int max_ = 0;
  int page_ = 0;
  int position_ = 0;
  int offset_ = 0;
};

}  // namespace tolvarex::app
