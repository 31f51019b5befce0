#pragma once
// Keyboard filter for hexadecimal edits: lets through 0-9, A-F, a-f (turned upper case),
// backspace and keys that type nothing (cursor movement, shortcuts); drops every other
// typed character.
#include <QObject>

namespace tolvarex::app {

class HexDigitFilter : public QObject {
  Q_OBJECT
 public:
  explicit HexDigitFilter(QObject* parent = nullptr) : QObject(parent) {}

  // Installs a filter owned by the widget.
  static void Attach(QObject* edit);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tolvarex::app
