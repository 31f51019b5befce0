/*
 * Installs a key filter that passes hex digits and keys typing nothing, resends lower-case a-f as
 * an upper-case key press to the same object, and swallows every other printable input.
 */
#include "hex_digit_filter.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace tolvarex::app {

void HexDigitFilter::Attach(QObject* edit) { edit->installEventFilter(new HexDigitFilter(edit)); }

bool HexDigitFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const QString text = key->text();
  if (key->key() == Qt::Key_Backspace || text.isEmpty() || !text.at(0).isPrint()) return false;
  // Multi-character text from one key press is dropped whole.
  if (text.size() != 1) return true;
  const char16_t c = text.at(0).unicode();
  if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) return false;
  if (c >= u'a' && c <= u'f') {
    // Shift is cleared for the upper-case copy; the resent press runs through this filter again,
    // now as A-F, and reaches the edit, while returning true stops the lower-case original.
    QKeyEvent upper(QEvent::KeyPress, key->key(), key->modifiers() & ~Qt::ShiftModifier,
                    text.toUpper(), key->isAutoRepeat(), 1);
    QCoreApplication::sendEvent(watched, &upper);
    return true;
  }
  return true;
}

}  // namespace tolvarex::app
