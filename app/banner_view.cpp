#include "banner_view.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "control_ids.h"

namespace tolvarex::app {
namespace {

// Places in the artwork, in its own pixels. Left of kPatternStart lie the chip, the name and
// the room for the subtitle, which must keep their proportions; right of it only a gradient
// with diagonal lines, which may stretch when the banner is wider than the artwork.
constexpr int kPatternStart = 690;
constexpr QRect kSubtitle(100, 52, 560, 24);
constexpr int kSubtitlePixelSize = 17;
constexpr QColor kSubtitleColour(200, 225, 240);
constexpr QColor kReleaseColour(255, 230, 120);

}  // namespace

BannerView::BannerView(QWidget* parent)
    : QWidget(parent),
      art_(QStringLiteral(":/tolvarex/banner.png")),
      subtitle_(new QLabel(this)),
      release_(new QLabel(this)) {
  subtitle_->setObjectName(QString::number(ids::kBannerSubtitle));
  subtitle_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette onBanner = subtitle_->palette();
  onBanner.setColor(QPalette::WindowText, kSubtitleColour);
  subtitle_->setPalette(onBanner);
  release_->setObjectName(QString::number(ids::kBannerRelease));
  release_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  onBanner.setColor(QPalette::WindowText, kReleaseColour);
  release_->setPalette(onBanner);
  release_->hide();
}

void BannerView::ShowRelease(const QString& text) {
  release_->setText(text);
  release_->setVisible(!text.isEmpty());
  subtitle_->setVisible(text.isEmpty());
}

void BannerView::paintEvent(QPaintEvent* /*event*/) {
  if (art_.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double scale = static_cast<double>(height()) / art_.height();
  const int left = std::min(width(), static_cast<int>(std::lround(kPatternStart * scale)));
  painter.drawPixmap(QRect(0, 0, left, height()), art_, QRect(0, 0, kPatternStart, art_.height()));
  painter.drawPixmap(QRect(left, 0, width() - left, height()), art_,
                     QRect(kPatternStart, 0, art_.width() - kPatternStart, art_.height()));
}

void BannerView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (art_.isNull()) return;
  const double scale = static_cast<double>(height()) / art_.height();
  const auto scaled = [scale](int value) { return static_cast<int>(std::lround(value * scale)); };
  QRect place(scaled(kSubtitle.x()), scaled(kSubtitle.y()), scaled(kSubtitle.width()),
              scaled(kSubtitle.height()));
  subtitle_->setGeometry(place.intersected(rect()));
  QFont font = subtitle_->font();
  font.setPixelSize(std::max(8, scaled(kSubtitlePixelSize)));
  subtitle_->setFont(font);
  release_->setGeometry(subtitle_->geometry());
  font.setBold(true);
  release_->setFont(font);
}

}  // namespace tolvarex::app
