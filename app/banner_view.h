#pragma once
// The banner across the top of the main window: the artwork, and the line under the name as
// text in the window's language, since the artwork carries only the name.
#include <QPixmap>
#include <QWidget>

class QLabel;

namespace tolvarex::app {

class BannerView : public QWidget {
  Q_OBJECT

 public:
  explicit BannerView(QWidget* parent = nullptr);

  // The line under the name; its text is set with the window's other captions.
  [[nodiscard]] QLabel* Subtitle() const { return subtitle_; }
  // Shown in the subtitle's place while not empty: which released project the buffer holds
  // matters more at a station than what the program is.
  void ShowRelease(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPixmap art_;
  QLabel* subtitle_;
  QLabel* release_;
};

}  // namespace tolvarex::app
