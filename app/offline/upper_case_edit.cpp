/*
 * Replaces each key press whose text changes under toUpper with a copy that carries the upper-case
 * text. The copy's accepted state is handed back to the original event.
 */
#include "upper_case_edit.h"

#include <QKeyEvent>

namespace tolvarex::app {

void UpperCaseEdit::keyPressEvent(QKeyEvent* event) {
  const QString upper = event->text().toUpper();
  if (upper == event->text()) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  QKeyEvent raised(event->type(), event->key(), event->modifiers(), upper, event->isAutoRepeat(),
                   static_cast<ushort>(event->count()));
  QLineEdit::keyPressEvent(&raised);
  event->setAccepted(raised.isAccepted());
}

}  // namespace tolvarex::app
