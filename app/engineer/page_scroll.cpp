/*
 * Keeps one page's vertical bar state in bar units and turns each bar action into a pixel shift of
 * the contents. Resize derives the maximum and page size from the two heights and returns to the
 * top. Apply moves the position and returns the shift, which it also adds up in offset_.
 */
#include "page_scroll.h"

#include <algorithm>
#include <cmath>

namespace tolvarex::app {

void PageScroll::Resize(int visibleHeight, int fullHeight) {
  max_ = visibleHeight < fullHeight ? fullHeight - visibleHeight + 8 : 0;
  page_ = fullHeight > 0 ? static_cast<int>(std::trunc(
                               static_cast<double>(max_) * visibleHeight / fullHeight + 0.5))
                         : 0;
  // A page that fits gives max 0 and page 0, so nothing scrolls.
  page_ = std::clamp(page_, 0, max_);
  position_ = 0;
  offset_ = 0;
}

int PageScroll::PositionLimit() const { return std::max(0, max_ - page_); }

int PageScroll::Factor() const {
  // max / (max - page) divides by zero when the page shows everything the bar could reach.
  if (max_ - page_ <= 0) return 1;
  return static_cast<int>(std::trunc(static_cast<double>(max_) / (max_ - page_) + 0.5));
}

void PageScroll::MoveTo(int position) { position_ = std::clamp(position, 0, PositionLimit()); }

int PageScroll::Apply(Action action, int thumbPosition) {
  const int factor = Factor();
  const int line = Line();
  int down = 0;
  switch (action) {
    case Action::kLineUp: {
      const int next = position_ - line;
      // A line up that would pass the top does nothing at all, rather than stopping at 0.
      if (next < 0) return 0;
      MoveTo(next);
      down = line * factor;
      break;
    }
    case Action::kLineDown: {
      const int next = position_ + line;
      // Likewise, a line down that would pass the limit is refused whole.
      if (next + page_ > max_) return 0;
      MoveTo(next);
      down = -line * factor;
      break;
    }
    case Action::kPageUp: {
      const int next = position_ - page_;
      // Near the top, page up lands on 0 and moves the contents by exactly the distance left.
      if (next <= 0) {
        down = position_ * factor;
        MoveTo(0);
      } else {
        MoveTo(next);
        down = page_ * factor;
      }
      break;
    }
    case Action::kPageDown: {
      const int next = position_ + page_;
      // Here next - max equals position - limit. Example: position 100, page 123, max 308 gives
      // down (223 - 308) * 2 = -170, and MoveTo clamps to 185, which is 85 units.
      if (next + page_ >= max_) {
        down = (next - max_) * factor;
        MoveTo(max_);
      } else {
        MoveTo(next);
        down = -page_ * factor;
      }
      break;
    }
    case Action::kThumbTrack: {
      const int target = std::clamp(thumbPosition, 0, PositionLimit());
      // Example: from position 40 to thumb 10 with factor 2, the contents move 60 pixels down.
      down = (position_ - target) * factor;
      MoveTo(target);
      break;
    }
    case Action::kOther:
      return 0;
  }
  // down is subtracted, so offset_ grows as the contents move up.
  offset_ -= down;
  return down;
}

}  // namespace tolvarex::app
