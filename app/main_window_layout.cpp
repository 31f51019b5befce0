/*
 * Keeps each control's designed rectangle and role by key and derives its rectangle for any client
 * size from the difference to the designed size. Width gained goes wholly to the wide and
 * right-following roles. Height gained is split between the code frame and the band below on the
 * right, while height lost comes out of the code frame as the button columns close up. MaxShrink
 * is recomputed from all entries on every Place call.
 */
#include "main_window_layout.h"

#include <QList>
#include <algorithm>
#include <limits>

namespace tolvarex::app {

MainWindowLayout::MainWindowLayout(QSize designed, int minButtonGap)
    : designed_(designed), minButtonGap_(std::max(0, minButtonGap)) {}

void MainWindowLayout::Add(int key, Role role, const QRect& designed) {
  entries_.insert(key, Entry{role, designed});
}

MainWindowLayout::Column MainWindowLayout::ColumnOf(Role role) const {
  Column column{std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
  for (const Entry& entry : entries_) {
    if (entry.role != role) continue;
    column.top = std::min(column.top, entry.designed.top());
    column.lastTop = std::max(column.lastTop, entry.designed.top());
  }
  // No entry of this role gives {0, 0}, whose zero span makes CloseUp a plain shift.
  if (column.lastTop < column.top) return {};
  return column;
}

int MainWindowLayout::CloseUp(int top, const Column& column, int shrink) {
  const int span = column.lastTop - column.top;
  // A one-button column simply rises by shrink.
  if (span <= 0) return top - shrink;
  // Rounded to nearest, in 64 bits. With top 53, last 173 and shrink 12, a button at 113 gives
  // (60*108 + 60) / 120 = 54, so 107; the last lands on 161.
  const long long offset = static_cast<long long>(top - column.top) * (span - shrink);
  return column.top + static_cast<int>((offset + span / 2) / span);
}

int MainWindowLayout::MaxShrink() const {
  int limit = std::numeric_limits<int>::max();
  bool anyColumn = false;
  for (Role role : {Role::kLeftColumn, Role::kRightColumn}) {
    QList<QRect> buttons;
    for (const Entry& entry : entries_) {
      if (entry.role == role) buttons << entry.designed;
    }
    if (buttons.size() < 2) continue;
    anyColumn = true;
    std::sort(buttons.begin(), buttons.end(),
              [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    const int span = buttons.last().top() - buttons.first().top();
    // Each pitch shrinks by the same factor (span - s) / span; the tightest pair decides.
    for (qsizetype i = 1; i < buttons.size(); ++i) {
      const int pitch = buttons[i].top() - buttons[i - 1].top();
      const int needed = buttons[i - 1].height() + minButtonGap_;
      // A pair already at or under the gap allows no shrink at all.
      if (pitch <= needed) return 0;
      // Pitch*(span-s)/span >= needed gives s <= span*(pitch-needed)/pitch; span 120, pitch 24,
      // needed 16 gives 40.
      limit = std::min(limit,
                       static_cast<int>(static_cast<long long>(span) * (pitch - needed) / pitch));
    }
  }
  // A role with fewer than two buttons imposes no limit.
  return anyColumn ? limit : 0;
}

QSize MainWindowLayout::MinimumSize() const {
  return {designed_.width(), designed_.height() - MaxShrink()};
}

QRect MainWindowLayout::Place(int key, QSize client) const {
  const auto found = entries_.constFind(key);
  if (found == entries_.cend()) return {};
  const Entry& entry = *found;
  const int dx = std::max(0, client.width() - designed_.width());
  // Width never shrinks; height shrinks at most MaxShrink, so a smaller client is laid out at
  // MinimumSize.
  const int dy = std::max(client.height() - designed_.height(), -MaxShrink());
  const int shrink = std::max(0, -dy);
  // dy 15 gives the code frame 7 and the band on the right 8; dy -10 gives -10 and 0.
  const int codeDy = dy >= 0 ? dy / 2 : dy;
  const int rightDy = dy >= 0 ? dy - codeDy : 0;
  QRect place = entry.designed;
  switch (entry.role) {
    case Role::kFixed:
      break;
    case Role::kTopWide:
      place.adjust(0, 0, dx, 0);
      break;
    case Role::kTopRight:
      place.translate(dx, 0);
      break;
    case Role::kLeftColumn:
    case Role::kRightColumn:
      place.moveTop(CloseUp(place.top(), ColumnOf(entry.role), shrink));
      if (entry.role == Role::kRightColumn) place.translate(dx, 0);
      break;
    case Role::kCodeFrame:
      place.adjust(0, 0, dx, codeDy);
      break;
    case Role::kBelow:
      place.translate(0, codeDy);
      break;
    case Role::kBelowRight:
      place.translate(0, codeDy);
      // Moves down by codeDy, then grows by rightDy, so its bottom follows the full gain.
      place.adjust(0, 0, dx, rightDy);
      break;
  }
  return place;
}

}  // namespace tolvarex::app
