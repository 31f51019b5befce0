// The main window on a real X server while operations run: it keeps painting, the bar moves,
// and what the operator clicks meanwhile is dropped rather than run afterwards.
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "buffer_view.h"
#include "offline_mode_dlg.h"
#include "operation_controller.h"
#include "virtual_writer_link.h"
#include "window_driver.h"
#include "window_on_virtual_writer.h"

namespace {

QByteArray Pattern(int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  return bytes;
}

// Pixels of the bar's middle row that carry the highlight colour: the filled part as painted.
int FilledWidth(QProgressBar& bar) {
  const QImage image = bar.grab().toImage();
  const QColor fill = bar.palette().color(QPalette::Highlight);
  int filled = 0;
  const int y = image.height() / 2;
  for (int x = 0; x < image.width(); ++x) {
    const QColor c = image.pixelColor(x, y);
    if (std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
            std::abs(c.blue() - fill.blue()) <
        90) {
      ++filled;
    }
  }
  return filled;
}

int CommandsSent(tolvarex::sim::VirtualWriter& writer, tolvarex::link::CommandKey key) {
  const auto traffic = writer.Traffic();
  return static_cast<int>(std::count_if(traffic.begin(), traffic.end(), [key](const auto& entry) {
    return entry.command.has_value() && *entry.command == key;
  }));
}

}  // namespace

class BusyWindowTest : public QObject, protected WindowOnVirtualWriter {
  Q_OBJECT

 private:
  void ClickAsOperator(int id) { QTest::mouseClick(Find<QPushButton>(W(), id), Qt::LeftButton); }

  // What a control covers: its rectangle in the client's coordinates, and for a caption whose
  // text is wider than the label, the text as the label's alignment lays it out.
  static QRect Covered(QWidget* control, QWidget* client) {
    QRect covered(control->mapTo(client, QPoint(0, 0)), control->size());
    if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && !label->wordWrap()) {
      const int text = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->margin() +
                       std::max(0, label->indent());
      if (text > label->width()) {
        covered |= QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                       QSize(text, label->height()), covered);
      }
    }
    return covered;
  }

  // Shown controls of the window (the panels' and the banner's included) that touch or overlap
  // without one lying inside the other (a button over a group's title), and controls that reach
  // past their parent's edges (a cut panel).
  QStringList Collisions() {
    QWidget* client = W().findChild<QWidget*>(Id(ids::kCodeGroup))->parentWidget();
    QList<QWidget*> shown;
    for (QWidget* child : client->findChildren<QWidget*>()) {
      bool numbered = false;
      (void)child->objectName().toInt(&numbered);
      if (numbered && child->isVisibleTo(client)) shown << child;
    }
    QStringList found;
    for (QWidget* a : shown) {
      const QRect parent = a->parentWidget()->rect();
      if (!parent.contains(a->geometry())) found << a->objectName() + QStringLiteral(" cut");
      const QRect ra = Covered(a, client);
      for (QWidget* b : shown) {
        if (a >= b || a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
        const QRect rb = Covered(b, client);
        if (ra.contains(rb) || rb.contains(ra)) continue;
        // Touching counts too: at least a pixel between two controls side by side.
        if (!ra.adjusted(-1, -1, 1, 1).intersects(rb)) continue;
        found << QStringLiteral("%1 (%2,%3 %4x%5) touches %6 (%7,%8 %9x%10)")
                     .arg(a->objectName())
                     .arg(ra.x())
                     .arg(ra.y())
                     .arg(ra.width())
                     .arg(ra.height())
                     .arg(b->objectName())
                     .arg(rb.x())
                     .arg(rb.y())
                     .arg(rb.width())
                     .arg(rb.height());
      }
    }
    return found;
  }

  // The counts read as the banner's own lettering: around the glyphs the banner shows through
  // rather than a light bar.
  bool CountsOnTheBanner() {
    auto* counts = Find<QLabel>(W(), ids::kSessionCounts);
    const QImage image =
        W().grab(QRect(counts->mapTo(&W(), QPoint(0, 0)), counts->size())).toImage();
    int light = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) light += qGray(image.pixel(x, y)) > 200 ? 1 : 0;
    }
    return light * 2 < image.width() * image.height();
  }

  QStringList LogHeads() {
    QStringList heads;
    for (const QString& line :
         QString::fromStdString(W().LogText()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
      heads << line.section(QStringLiteral(" =>"), 0, 0);
    }
    return heads;
  }

 private slots:
  void initTestCase() { QVERIFY(EnterScratchFolder()); }
  void cleanupTestCase() { LeaveScratchFolder(); }

  void init() {
    // Real time, a millisecond a report as on USB: a 64 KiB Program takes a good while.
    OpenWindow(1);
    W().show();
    QVERIFY(QTest::qWaitForWindowExposed(&W()));
  }

  void cleanup() { CloseWindow(); }

  void clicksDuringProgramAreDroppedAndTheBarPaintsItsProgress() {
    LoadImage(Pattern(65536));
    auto* bar = Find<QProgressBar>(W(), ids::kProgress);
    auto* program = Find<QPushButton>(W(), ids::kProgram);
    QList<int> painted;
    int ticksWhileRunning = 0;
    bool controlsDisabled = true;
    QTimer operatorHand;
    operatorHand.setInterval(15);
    connect(&operatorHand, &QTimer::timeout, this, [&] {
      if (!W().Operations().Running()) return;
      ++ticksWhileRunning;
      controlsDisabled = controlsDisabled && !program->isEnabled() &&
                         !Find<QPushButton>(W(), ids::kErase)->isEnabled() &&
                         !Find<QComboBox>(W(), ids::kPartList)->isEnabled();
      if (bar->isVisible()) painted << FilledWidth(*bar);
      // The impatient operator: Program again, then Check ID and Erase.
      ClickAsOperator(ids::kProgram);
      ClickAsOperator(ids::kCheckId);
      ClickAsOperator(ids::kErase);
      QCoreApplication::postEvent(
          program, new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5),
                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
      QCoreApplication::postEvent(
          program, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5),
                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    });
    operatorHand.start();
    ClickAsOperator(ids::kProgram);
    QTest::qWait(100);  // anything still queued gets its chance to act
    operatorHand.stop();

    QVERIFY2(ticksWhileRunning >= 5, qPrintable(QString::number(ticksWhileRunning)));
    QVERIFY(controlsDisabled);
    QCOMPARE(CommandsSent(Writer(), tolvarex::link::cmd::ProgramFlash::kKey), 1);
    QCOMPARE(Writer().HandlesOpened(), 1u);
    QCOMPARE(LogHeads(), (QStringList{"000 - Load File", "001 - Program"}));
    QVERIFY(QString::fromStdString(W().LogText()).contains(QStringLiteral("Program =>Pass")));
    QVERIFY(!W().Operations().Running());
    QVERIFY(program->isEnabled());
    QVERIFY(Find<QPushButton>(W(), ids::kErase)->isEnabled());

    // The bar as painted: it fills up while the image goes out.
    QVERIFY2(painted.size() >= 3, qPrintable(QString::number(painted.size())));
    QVERIFY(std::is_sorted(painted.begin(), painted.end()));
    QVERIFY2(painted.last() > painted.first(),
             qPrintable(QStringLiteral("%1 .. %2").arg(painted.first()).arg(painted.last())));
    QVERIFY(bar->isHidden());
  }

  void escapeLeavesTheWindowOpen() {
    // Wherever the focus is: on the window, in an edit that does not take Escape itself.
    auto* group0 = Find<QLineEdit>(W(), ids::kGroup0Set);
    group0->setFocus();
    QTest::keyClick(group0, Qt::Key_Escape);
    QTest::keyClick(&W(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    QVERIFY(W().isVisible());
    QVERIFY(ui_.messages.isEmpty());
  }

  void closeAsksOnlyWhileAnOperationRunsAndThenWaitsForIt_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("answerDuringRun");
    QTest::newRow("yes during the run: closes once it has ended") << true << true;
    QTest::newRow("no: stays") << false << true;
    QTest::newRow("yes after the run: closes then") << true << false;
    QTest::newRow("no after the run: stays") << false << false;
  }

  // The question waits without a loop of its own: the run goes on, its bar moves, and only
  // then does the answer count.
  void closeAsksOnlyWhileAnOperationRunsAndThenWaitsForIt() {
    QFETCH(bool, answer);
    QFETCH(bool, answerDuringRun);
    LoadImage(Pattern(65536));
    auto* bar = Find<QProgressBar>(W(), ids::kProgress);
    bool closedAtOnce = true;
    bool openWhileRunning = true;
    int ticksAfterAsking = 0;
    int barWhenAsked = -1;
    int barWhileWaiting = -1;
    QTimer operatorHand;
    operatorHand.setInterval(20);
    connect(&operatorHand, &QTimer::timeout, this, [&] {
      if (!W().Operations().Running()) return;
      if (ui_.messages.isEmpty()) {
        closedAtOnce = W().close();
        barWhenAsked = bar->value();
      } else {
        ++ticksAfterAsking;
        // A second close while the question waits asks nothing more.
        if (ticksAfterAsking == 1) (void)W().close();
        if (!ui_.pendingYesNo.empty()) barWhileWaiting = bar->value();
        if (answerDuringRun && ticksAfterAsking == 6) ui_.AnswerPending(answer);
      }
      openWhileRunning = openWhileRunning && W().isVisible();
    });
    operatorHand.start();
    ClickAsOperator(ids::kProgram);
    operatorHand.stop();

    QCOMPARE(ui_.messages.size(), 1);
    QVERIFY(ui_.messages.value(0).contains(QStringLiteral("Close the window when it has ended")));
    QVERIFY(!closedAtOnce);
    QVERIFY(openWhileRunning);
    QVERIFY2(ticksAfterAsking >= 6, qPrintable(QString::number(ticksAfterAsking)));
    QVERIFY2(barWhileWaiting > barWhenAsked,
             qPrintable(QStringLiteral("bar %1 when asked, %2 while the question waited")
                            .arg(barWhenAsked)
                            .arg(barWhileWaiting)));
    // The run went to its end: every byte out, the outcome logged.
    QVERIFY(QString::fromStdString(W().LogText()).contains(QStringLiteral("Program =>Pass")));
    QCOMPARE(CommandsSent(Writer(), tolvarex::link::cmd::ProgramFlash::kKey), 1);
    // A question still waiting when the run ends no longer says that one is going on.
    QCOMPARE(ui_.rewordings,
             answerDuringRun
                 ? QStringList()
                 : QStringList{QStringLiteral("The operation has ended. Close the window now?")});
    if (!answerDuringRun) {
      QVERIFY(W().isVisible());
      ui_.AnswerPending(answer);
    }
    QVERIFY(ui_.pendingYesNo.empty());
    QCOMPARE(W().isVisible(), !answer);

    // With nothing running, closing asks nothing.
    if (!answer) {
      Find<QAction>(W(), ids::kExitCommand)->trigger();
      QVERIFY(!W().isVisible());
      QCOMPARE(ui_.messages.size(), 1);
    }
  }

  // The real question box: shown at once without a loop of its own, its button gives the answer.
  void theQuestionBoxAnswersWithoutALoopOfItsOwn() {
    tolvarex::app::QtUiServices services;
    for (const QMessageBox::StandardButton button : {QMessageBox::Yes, QMessageBox::No}) {
      std::optional<bool> answer;
      const auto reword =
          services.AskYesNoLater(&W(), QStringLiteral("Close?"), [&](bool yes) { answer = yes; });
      QMessageBox* box = nullptr;
      QTRY_VERIFY((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr);
      QVERIFY(!answer.has_value());
      reword(QStringLiteral("Close now?"));
      QCOMPARE(box->text(), QStringLiteral("Close now?"));
      box->button(button)->click();
      QTRY_VERIFY(answer.has_value());
      QCOMPARE(*answer, button == QMessageBox::Yes);
      // The box is gone with its answer; a late rewording finds nothing to change.
      QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
      reword(QStringLiteral("Too late"));
    }
  }

  void clicksDuringTheOffLineWaitRunNothingAfterwards() {
    LoadImage(Pattern(300));
    ui_.dialogScript = [](QDialog& dialog) { dialog.accept(); };
    const int dialogsBefore = ui_.dialogsRun;
    int ticksWhileRunning = 0;
    QTimer operatorHand;
    operatorHand.setInterval(50);
    connect(&operatorHand, &QTimer::timeout, this, [&] {
      if (!W().Operations().Running()) return;
      ++ticksWhileRunning;
      for (int id : {ids::kCheckId, ids::kErase, ids::kOffLine, ids::kClear}) ClickAsOperator(id);
    });
    operatorHand.start();
    ClickAsOperator(ids::kOffLine);
    operatorHand.stop();
    QTest::qWait(100);

    QVERIFY2(ticksWhileRunning >= 10, qPrintable(QString::number(ticksWhileRunning)));
    QCOMPARE(ui_.dialogsRun, dialogsBefore + 1);  // the settings, never a second time
    QCOMPARE(LogHeads(), (QStringList{"000 - Load File", "001 - Off-Line Mode"}));
    QCOMPARE(CommandsSent(Writer(), tolvarex::link::cmd::ReadTargetId::kKey), 0);
    QCOMPARE(CommandsSent(Writer(), tolvarex::link::cmd::ErasePages::kKey), 0);
  }

  void windowFitsTheScreenAndGivesGrowthToTheBufferAndTheLog() {
    // On the X server the screen is a 1366 x 768 laptop's at 120 dpi (see CMakeLists.txt).
    const QRect screen = W().screen()->availableGeometry();
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
      QVERIFY2(W().frameGeometry().height() <= screen.height() &&
                   W().frameGeometry().width() <= screen.width(),
               qPrintable(QStringLiteral("%1x%2 on %3x%4")
                              .arg(W().frameGeometry().width())
                              .arg(W().frameGeometry().height())
                              .arg(screen.width())
                              .arg(screen.height())));
    const QString folder = QStringLiteral(TOLVAREX_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    LoadImage(Pattern(4096));
    QVERIFY2(CountsOnTheBanner(), "the counts stand on a bar of their own");

    const auto place = [this](int id) {
      QWidget* control = W().findChild<QWidget*>(Id(id));
      return QRect(control->mapTo(&W(), QPoint(0, 0)), control->size());
    };
    // Beyond the designed size, whatever the screen gave at first.
    W().resize(W().width(), W().height() + 400);
    QTRY_VERIFY(W().height() > 400);
    std::map<int, QRect> before;
    for (int id :
         {ids::kCodeView, ids::kMessagePane, ids::kLoadFile, ids::kProgram, ids::kFilePathText,
          ids::kProgress, ids::kCheckSumText, ids::kBanner, ids::kBannerSubtitle,
          ids::kResultIndicator, ids::kResetCounts, ids::kSeriesList, ids::kPartList})
      before[id] = place(id);
    W().resize(W().size() + QSize(120, 90));
    QTRY_COMPARE(place(ids::kCodeView).width(), before[ids::kCodeView].width() + 120);
    // The 90 pixels go half to the view, half to the log (one either way when split unevenly).
    const int codeGain = place(ids::kCodeView).height() - before[ids::kCodeView].height();
    const int logGain = place(ids::kMessagePane).height() - before[ids::kMessagePane].height();
    QCOMPARE(codeGain + logGain, 90);
    QVERIFY2(std::abs(codeGain - 45) <= 1, qPrintable(QString::number(codeGain)));
    const std::map<int, QRect> expected{
        {ids::kCodeView, before[ids::kCodeView].adjusted(0, 0, 120, codeGain)},
        {ids::kMessagePane,
         before[ids::kMessagePane].translated(0, codeGain).adjusted(0, 0, 120, logGain)},
        {ids::kLoadFile, before[ids::kLoadFile]},
        {ids::kProgram, before[ids::kProgram].translated(120, 0)},
        // The bar and the path under the view follow its bottom edge and take its width; the
        // checksum stays under its right end.
        {ids::kProgress, before[ids::kProgress].translated(0, codeGain).adjusted(0, 0, 120, 0)},
        {ids::kFilePathText,
         before[ids::kFilePathText].translated(0, codeGain).adjusted(0, 0, 120, 0)},
        {ids::kCheckSumText, before[ids::kCheckSumText].translated(120, codeGain)},
        // The banner and the part list span the width; what lies on the banner's right end
        // stays there, the subtitle under the name.
        {ids::kBanner, before[ids::kBanner].adjusted(0, 0, 120, 0)},
        {ids::kBannerSubtitle, before[ids::kBannerSubtitle]},
        {ids::kResultIndicator, before[ids::kResultIndicator].translated(120, 0)},
        {ids::kResetCounts, before[ids::kResetCounts].translated(120, 0)},
        {ids::kSeriesList, before[ids::kSeriesList]},
        {ids::kPartList, before[ids::kPartList].adjusted(0, 0, 120, 0)},
    };
    for (const auto& [id, rect] : expected) {
      QVERIFY2(place(id) == rect, qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, not %6,%7 %8x%9")
                                                 .arg(id)
                                                 .arg(place(id).x())
                                                 .arg(place(id).y())
                                                 .arg(place(id).width())
                                                 .arg(place(id).height())
                                                 .arg(rect.x())
                                                 .arg(rect.y())
                                                 .arg(rect.width())
                                                 .arg(rect.height())));
    }
    QVERIFY2(CountsOnTheBanner(), "the counts left the banner");
    QVERIFY(W().grab().save(folder + QStringLiteral("/window-grown.png")));
  }

  void noControlTouchesAnother_data() {
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<bool>("engineer");
    QTest::newRow("English") << false << false;
    QTest::newRow("Chinese") << true << false;
    QTest::newRow("English, engineer") << false << true;
    QTest::newRow("Chinese, engineer") << true << true;
  }

  // At the size the screen gives, as short as the window goes and grown past its design, with
  // the bar showing: every caption clear of its neighbours, nothing cut.
  void noControlTouchesAnother() {
    QFETCH(bool, chinese);
    QFETCH(bool, engineer);
    const QString folder = QStringLiteral(TOLVAREX_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    // The language is saved; the next test's window must start in English again.
    const auto english =
        qScopeGuard([this] { Find<QAction>(W(), ids::kEnglishCommand)->trigger(); });
    if (chinese) Find<QAction>(W(), ids::kChineseCommand)->trigger();
    if (engineer) W().ShowEngineerCommands();
    LoadImage(Pattern(4096));
    W().Buffer().ShowProgress(true);
    W().Buffer().SetProgress(40);

    auto* subtitle = Find<QLabel>(W(), ids::kBannerSubtitle);
    QCOMPARE(subtitle->text(), chinese
                                   ? QStringLiteral("47R210 系列量产编程器")
                                   : QStringLiteral("Production programmer for the 47R210 Series"));
    // Drawn in light letters on the dark banner, which carries no subtitle of its own.
    const QImage lettering =
        W().grab(QRect(subtitle->mapTo(&W(), QPoint(0, 0)), subtitle->size())).toImage();
    int light = 0;
    for (int y = 0; y < lettering.height(); ++y) {
      for (int x = 0; x < lettering.width(); ++x)
        light += qGray(lettering.pixel(x, y)) > 160 ? 1 : 0;
    }
    QVERIFY2(light > subtitle->height(), qPrintable(QString::number(light)));

    const QString row = QString::fromUtf8(QTest::currentDataTag());
    QVERIFY2(Collisions().isEmpty(), qPrintable(row + QStringLiteral(", fitted:\n") +
                                                Collisions().join(QStringLiteral("\n"))));
    if (engineer && !chinese) {
      QVERIFY(W().grab().save(folder + QStringLiteral("/window-engineer.png")));
    }
    if (chinese && !engineer) {
      QVERIFY(W().grab().save(folder + QStringLiteral("/window-chinese.png")));
    }
    W().resize(W().width(), 1);
    QTRY_VERIFY(W().height() < 2 * W().minimumHeight());
    QVERIFY2(Collisions().isEmpty(), qPrintable(row + QStringLiteral(", shortest:\n") +
                                                Collisions().join(QStringLiteral("\n"))));
    const QSize grown = W().size() + QSize(200, 500);
    W().resize(grown);
    QTRY_COMPARE(W().size(), grown);
    QVERIFY2(Collisions().isEmpty(), qPrintable(row + QStringLiteral(", grown:\n") +
                                                Collisions().join(QStringLiteral("\n"))));
    if (engineer && chinese) {
      QVERIFY(W().grab().save(folder + QStringLiteral("/window-engineer-chinese-grown.png")));
    }
    W().Buffer().ShowProgress(false);
  }

  void verdictAndCountsFollowTheOperations() {
    const QString folder = QStringLiteral(TOLVAREX_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    auto* verdict = Find<QLabel>(W(), ids::kResultIndicator);
    auto* counts = Find<QLabel>(W(), ids::kSessionCounts);
    QVERIFY(verdict->isHidden());
    QCOMPARE(counts->text(), QStringLiteral("Pass: 0   Fail: 0"));
    LoadImage(Pattern(300));
    QVERIFY(verdict->isHidden());  // loading a file is no verdict on a chip

    ClickAsOperator(ids::kProgram);
    QVERIFY(verdict->isVisible());
    QCOMPARE(verdict->text(), QStringLiteral("PASS"));
    QCOMPARE(counts->text(), QStringLiteral("Pass: 1   Fail: 0"));
    QVERIFY(W().grab().save(folder + QStringLiteral("/verdict_pass.png")));

    ClickAsOperator(ids::kBlankCheck);  // the chip now holds the image
    QCOMPARE(verdict->text(), QStringLiteral("FAIL"));
    // A Blank Check judges no chip of its own: shown, not counted.
    QCOMPARE(counts->text(), QStringLiteral("Pass: 1   Fail: 0"));
    QVERIFY(verdict->palette().color(QPalette::Window).red() >
            verdict->palette().color(QPalette::Window).green());
    QVERIFY(W().grab().save(folder + QStringLiteral("/verdict_fail.png")));
    ClickAsOperator(ids::kVerify);
    Writer().chip().flash[3] ^= 0xFF;
    ClickAsOperator(ids::kVerify);
    QCOMPARE(counts->text(), QStringLiteral("Pass: 2   Fail: 1"));

    Find<QAction>(W(), ids::kChineseCommand)->trigger();
    QCOMPARE(verdict->text(), QStringLiteral("失败"));
    // Qt's own buttons and dialogs speak Chinese too.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    QCOMPARE(W().PassCount(), 2);
    QCOMPARE(W().FailCount(), 1);
    Find<QAction>(W(), ids::kEnglishCommand)->trigger();
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));

    ui_.yesNoAnswers.push_back(true);  // the reset is asked first
    ClickAsOperator(ids::kResetCounts);
    QVERIFY(verdict->isHidden());
    QCOMPARE(counts->text(), QStringLiteral("Pass: 0   Fail: 0"));
  }

  // The verdict as painted: the last one goes the moment the next operation starts, and a writer
  // that is not there reads as neither PASS nor FAIL.
  void runningStateIsPaintedUntilTheVerdictAndAWriterFaultIsNoChipFailure() {
    auto* verdict = Find<QLabel>(W(), ids::kResultIndicator);
    // The colour the label paints behind its text, from a corner of what reached the screen.
    const auto painted = [&] {
      return QColor(W().grab(QRect(verdict->mapTo(&W(), QPoint(0, 0)), verdict->size()))
                        .toImage()
                        .pixel(2, 2));
    };
    const QString buildTree = QDir(QStringLiteral(TOLVAREX_SCREENSHOT_DIR "/..")).absolutePath();
    LoadImage(Pattern(32768));
    Writer().chip().flash.back() = 0xFE;  // beyond the image
    ClickAsOperator(ids::kBlankCheck);
    QCOMPARE(verdict->text(), QStringLiteral("FAIL"));
    const QColor fail = painted();

    QStringList shownWhileRunning;
    QColor runningColour;
    QTimer operatorEye;
    operatorEye.setInterval(20);
    connect(&operatorEye, &QTimer::timeout, this, [&] {
      if (!W().Operations().Running()) return;
      shownWhileRunning << verdict->text();
      if (shownWhileRunning.size() == 3) {
        runningColour = painted();
        QVERIFY(W().grab().save(buildTree + QStringLiteral("/window-running.png")));
      }
    });
    operatorEye.start();
    ClickAsOperator(ids::kProgram);
    operatorEye.stop();
    QVERIFY2(shownWhileRunning.size() >= 3, qPrintable(shownWhileRunning.join(u',')));
    // The earlier FAIL is gone from the first look on; the new verdict may show in the last
    // moments of the run, while its row is written.
    QCOMPARE(shownWhileRunning.first(), QStringLiteral("RUNNING"));
    QVERIFY2(!shownWhileRunning.contains(QStringLiteral("FAIL")),
             qPrintable(shownWhileRunning.join(u',')));
    QVERIFY2(runningColour != fail, qPrintable(runningColour.name()));
    QCOMPARE(verdict->text(), QStringLiteral("PASS"));

    tolvarex::sim::FaultPlan plan;
    plan.noWriter = true;
    Writer().SetFaultPlan(plan);
    ClickAsOperator(ids::kProgram);
    QCOMPARE(verdict->text(), QStringLiteral("Writer error"));
    QCOMPARE(W().PassCount(), 1);
    QCOMPARE(W().FailCount(), 0);
    QVERIFY(W().grab().save(buildTree + QStringLiteral("/window-writer-error.png")));
    const QColor writer = painted();
    // Neither the pass green nor the fail red.
    QVERIFY2(writer != fail && !(writer.green() > 2 * writer.red()), qPrintable(writer.name()));
    // The whole text fits the label.
    QVERIFY(verdict->fontMetrics().horizontalAdvance(verdict->text()) <= verdict->width());
  }

  void droppedFileLoadsAndJoinsTheRecentList() {
    const QString path = dir_.filePath(QStringLiteral("dropped.bin"));
    WriteFile(path, Pattern(40));
    const auto drop = [this](const QString& file) {
      QMimeData data;
      data.setUrls({QUrl::fromLocalFile(file)});
      QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&W(), &enter);
      if (!enter.isAccepted()) return false;
      QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&W(), &dropped);
      return true;
    };
    WriteFile(dir_.filePath(QStringLiteral("notes.txt")), "text");
    QVERIFY(!drop(dir_.filePath(QStringLiteral("notes.txt"))));
    ui_.dialogScript = AreaAnswer(false, true);
    QVERIFY(drop(path));
    QCOMPARE(Buffer(W()), Pattern(40));
    QVERIFY(
        QString::fromStdString(W().LogText()).startsWith(QStringLiteral("000 - Load File =>Pass")));
    QCOMPARE(W().RecentFiles().value(0), QFileInfo(path).absoluteFilePath());

    // The recent item loads the file again, with the same question about the area.
    W().CodeView()->LoadBytes(nullptr, 0);
    QAction* recent = Find<QAction>(W(), ids::kRecentFileCommand);
    recent->trigger();
    QCOMPARE(Buffer(W()), Pattern(40));
  }

  void saveBufferAsHexRoundTripsThroughLoadFile() {
    LoadImage(Pattern(300));
    const QString hex = dir_.filePath(QStringLiteral("saved.hex"));
    ui_.saveAnswers << hex;
    ui_.chosenFilterAnswers << QStringLiteral("Intel HEX (*.hex)");
    Find<QPushButton>(W(), ids::kSaveBuffer)->click();
    const QByteArray text = ReadFile(hex);
    QVERIFY(text.startsWith(":10000000"));
    QVERIFY(text.endsWith(":00000001FF\r\n"));

    W().CodeView()->LoadBytes(nullptr, 0);
    ui_.dialogScript = AreaAnswer(false, true);
    LoadFile(W(), ui_, hex);
    QCOMPARE(Buffer(W()), Pattern(300));
  }

  void savedLogCarriesATimeStampOnEveryLine() {
    LoadImage(Pattern(300));
    ClickAsOperator(ids::kCheckId);
    const QString out = dir_.filePath(QStringLiteral("log.txt"));
    ui_.saveAnswers << out;
    Find<QAction>(W(), ids::kSaveLogCommand)->trigger();
    const QStringList lines =
        QString::fromUtf8(ReadFile(out)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QRegularExpression stamped(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}  00\\d - "));
    for (const QString& line : lines) QVERIFY2(stamped.match(line).hasMatch(), qPrintable(line));
    QVERIFY(lines[1].contains(QStringLiteral("Check ID =>")));
    // The pane keeps its own form.
    QVERIFY(QString::fromStdString(W().LogText()).startsWith(QStringLiteral("000 - Load File")));
  }
};

QTEST_MAIN(BusyWindowTest)
#include "busy_window_test.moc"
