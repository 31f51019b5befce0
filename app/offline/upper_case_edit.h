#pragma once
// A line edit that turns typed letters to upper case.
#include <QLineEdit>

namespace tolvarex::app {

class UpperCaseEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit UpperCaseEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace tolvarex::app
