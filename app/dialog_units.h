#pragma once
// Template rectangles in dialog units to pixels, from the dialog font's average character
// width (a quarter of it per horizontal unit) and height (an eighth per vertical unit).
#include <QFont>
#include <QRect>

namespace tolvarex::app {

class DialogUnits {
 public:
  DialogUnits(int baseWidth, int baseHeight) : baseWidth_(baseWidth), baseHeight_(baseHeight) {}
  [[nodiscard]] static DialogUnits ForFont(const QFont& font);

  [[nodiscard]] int X(int units) const { return Scale(units, baseWidth_, 4); }
  [[nodiscard]] int Y(int units) const { return Scale(units, baseHeight_, 8); }
  [[nodiscard]] QRect ToPixels(int x, int y, int width, int height) const {
    return {X(x), Y(y), X(width), Y(height)};
  }
  [[nodiscard]] int BaseWidth() const { return baseWidth_; }
  [[nodiscard]] int BaseHeight() const { return baseHeight_; }

 private:
  // value * numerator / denominator rounded half away from zero.
  [[nodiscard]] static int Scale(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator
                                         : -((-product + half) / denominator));
  }

  int baseWidth_;
  int baseHeight_;
};

}  // namespace tolvarex::app

#include <QString>
#include <QWidget>

namespace tolvarex::app {

// Creates a control at a rectangle in dialog units; its objectName is its numeric id (0 = none).
template <class Control>
Control* PlaceControl(QWidget* parent, const DialogUnits& units, int id, int x, int y, int width,
                      int height) {
  auto* control = new Control(parent);
  if (id != 0) control->setObjectName(QString::number(id));
  control->setGeometry(units.ToPixels(x, y, width, height));
  return control;
}

}  // namespace tolvarex::app
