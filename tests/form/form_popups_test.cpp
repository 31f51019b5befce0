// The menu and the file dialog that "Print" opens, as the X server shows them: each grabbed
// from the screen window by window while the form view runs modally, the way the operator
// reaches them after "Save AVJ".
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "avj_view_dlg.h"
#include "form_fixtures.h"
#include "form_printing.h"
#include "generate_form_dlg.h"
#include "request_form_offer.h"
#include "ui_services.h"

namespace tolvarex::app {
namespace {

using testing::SavedRecord;
using testing::ShippedPart;

// Runs step every few milliseconds from the event loop until it returns true or time is up.
void PollUntil(const std::function<bool()>& step, int timeoutMs = 20000) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [=] {
    if (step() || clock->hasExpired(timeoutMs)) {
      timer->stop();
      timer->deleteLater();
      delete clock;
    }
  });
  timer->start(50);
}

// The operator's click, from the event loop: what it opens runs its own loop, and the
// polling timer must not be the one waiting inside it.
void Click(QWidget* widget, QPoint at = {}) {
  QTimer::singleShot(0, widget, [widget, at] {
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
  });
}

// What the screen shows where the widget is: the root window's pixels over its rectangle, as
// the operator sees them, not what Qt would paint into an image nor the window's own contents.
QImage ScreenGrab(QWidget* widget) {
  QScreen* screen = widget->screen();
  const QRect shown = widget->geometry();
  return screen->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height()).toImage();
}

// Share of pixels the screen shows as Qt painted them. A window left unpainted shows whatever
// lay under it, which may well be colourful, so colours alone do not prove it painted.
double ShareAsPainted(const QImage& onScreen, QWidget* widget) {
  const QImage painted = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage shown = onScreen.convertToFormat(QImage::Format_RGB32);
  if (painted.size() != shown.size() || shown.isNull()) return 0.0;
  qint64 same = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) same += shown.pixel(x, y) == painted.pixel(x, y);
  }
  return static_cast<double>(same) / (static_cast<double>(shown.width()) * shown.height());
}

int ColourCount(const QImage& image) {
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) colours.insert(image.pixel(x, y) | 0xFF000000u);
  }
  return static_cast<int>(colours.size());
}

// The first visible top-level window of this kind that the X server has exposed.
template <class Popup>
Popup* ShownTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* popup = qobject_cast<Popup*>(w);
    if (popup != nullptr && popup->isVisible() && popup->windowHandle() != nullptr &&
        popup->windowHandle()->isExposed()) {
      return popup;
    }
  }
  return nullptr;
}

class FormPopups : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
      GTEST_SKIP() << "needs an X server: run as form_popups_on_x_server";
    }
  }

  WriterContext record = SavedRecord();
  QtUiServices ui;
  QtFormPrintServices print;
};

TEST_F(FormPopups, PrintMenuAndPdfSaveDialogPaintOnTheScreen) {
  // The main window is a modal dialog; "Save AVJ" offers the form from inside its loop.
  QDialog main;
  main.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                      Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  main.resize(640, 480);
  bool offered = false;
  QTimer::singleShot(0, &main, [&] {
    // The project's own save dialog comes first, as SaveAVJ shows it.
    (void)ui.GetSaveFileName(&main, QStringLiteral("AVJ File (*.avj)"), QStringLiteral("avj"));
    offered = OfferRequestForm(record, &ShippedPart(), 0, ui, print, &main);
    main.accept();
  });

  QImage viewGrab;
  QImage menuGrab;
  QImage dialogGrab;
  double menuAsPainted = 0.0;
  double dialogAsPainted = 0.0;
  int stage = -1;
  int settled = 0;
  CAVJViewDlg* view = nullptr;
  PollUntil([&] {
    switch (stage) {
      case -1: {
        auto* save = ShownTopLevel<QFileDialog>();
        if (save == nullptr || ++settled < 3) return false;
        settled = 0;
        stage = 0;
        QTimer::singleShot(0, save, [save] { save->reject(); });
        return false;
      }
      case 0: {
        auto* question = ShownTopLevel<CGenerateFormDlg>();
        if (question == nullptr || ++settled < 3) return false;
        settled = 0;
        stage = 1;
        question->findChild<QLineEdit*>(QString::number(CGenerateFormDlg::kPartNoEdit))
            ->setText(QStringLiteral("PN-1"));
        Click(question->findChild<QPushButton*>(QString::number(CGenerateFormDlg::kOkButton)));
        return false;
      }
      case 1: {
        view = ShownTopLevel<CAVJViewDlg>();
        if (view == nullptr || ++settled < 6) return false;
        viewGrab = ScreenGrab(view);
        settled = 0;
        stage = 2;
        // The operator's click, which opens the output menu under the button.
        Click(view->findChild<QPushButton*>(QString::number(CAVJViewDlg::kPrintButton)));
        return false;
      }
      case 2: {
        auto* menu = ShownTopLevel<QMenu>();
        if (menu == nullptr || ++settled < 6) return false;
        menuGrab = ScreenGrab(menu);
        menuAsPainted = ShareAsPainted(menuGrab, menu);
        menuGrab.save(testing::ScreenshotDir() + QStringLiteral("/request_form_print_menu.png"));
        settled = 0;
        stage = 3;
        // The PDF entry, the second one.
        Click(menu, menu->actionGeometry(menu->actions().at(1)).center());
        return false;
      }
      case 3: {
        auto* dialog = ShownTopLevel<QFileDialog>();
        if (dialog == nullptr || ++settled < 10) return false;
        dialogGrab = ScreenGrab(dialog);
        dialogAsPainted = ShareAsPainted(dialogGrab, dialog);
        dialogGrab.save(testing::ScreenshotDir() + QStringLiteral("/request_form_pdf_dialog.png"));
        stage = 4;
        dialog->reject();
        QTimer::singleShot(100, view, &QDialog::reject);
        return true;
      }
      default:
        return true;
    }
  });
  // Never hang on a window that does not come: close whatever is open.
  QTimer::singleShot(30000, &main, [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* m = qobject_cast<QMenu*>(w); m != nullptr && m->isVisible()) m->close();
      if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible()) d->reject();
    }
  });
  main.exec();

  ASSERT_EQ(stage, 4) << "a window of the way to the PDF never showed";
  EXPECT_TRUE(offered);
  // A painted window has its texts and frame; a pure single colour is what stays unpainted.
  EXPECT_GT(ColourCount(viewGrab), 2);
  EXPECT_GT(ColourCount(menuGrab), 2);
  EXPECT_GT(ColourCount(dialogGrab), 2);
  // The blinking text cursor and a hover highlight may differ; the rest is what Qt painted.
  EXPECT_GT(menuAsPainted, 0.9);
  EXPECT_GT(dialogAsPainted, 0.9);
}

}  // namespace
}  // namespace tolvarex::app
