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
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <optional>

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

  // Shown controls of the window's client that overlap without one lying inside the other (a
  // button over a group's title), or that reach past the client's edges (a cut panel).
  QStringList Collisions() {
    QWidget* client = W().findChild<QWidget*>(Id(ids::kCodeGroup))->parentWidget();
    QList<QWidget*> shown;
    for (QWidget* child : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isVisible()) shown << child;
    }
    QStringList found;
    for (QWidget* a : shown) {
      if (!client->rect().contains(a->geometry()))
        found << a->objectName() + QStringLiteral(" cut");
      for (QWidget* b : shown) {
        if (a >= b || !a->geometry().intersects(b->geometry())) continue;
        if (a->geometry().contains(b->geometry()) || b->geometry().contains(a->geometry()))
          continue;
        found << a->objectName() + QStringLiteral(" over ") + b->objectName();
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
      services.AskYesNoLater(&W(), QStringLiteral("Close?"), [&](bool yes) { answer = yes; });
      QMessageBox* box = nullptr;
      QTRY_VERIFY((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) != nullptr);
      QVERIFY(!answer.has_value());
      box->button(button)->click();
      QTRY_VERIFY(answer.has_value());
      QCOMPARE(*answer, button == QMessageBox::Yes);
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
    QVERIFY(W().grab().save(folder + QStringLiteral("/main_window_fitted.png")));
    QVERIFY2(Collisions().isEmpty(), qPrintable(Collisions().join(QStringLiteral("\n"))));
    QVERIFY2(CountsOnTheBanner(), "the counts stand on a bar of their own");

    // As short as the window goes: the columns close up, nothing overlaps or is cut.
    W().resize(W().width(), 1);
    QTRY_VERIFY(W().height() < 2 * W().minimumHeight());
    QVERIFY(W().grab().save(folder + QStringLiteral("/main_window_shortest.png")));
    QVERIFY2(Collisions().isEmpty(), qPrintable(Collisions().join(QStringLiteral("\n"))));

    const auto place = [this](int id) {
      QWidget* control = W().findChild<QWidget*>(Id(id));
      return QRect(control->mapTo(&W(), QPoint(0, 0)), control->size());
    };
    // Beyond the designed size, whatever the screen gave at first.
    W().resize(W().width(), W().height() + 400);
    QTRY_VERIFY(W().height() > 400);
    const QRect code = place(ids::kCodeView);
    const QRect log = place(ids::kMessagePane);
    const QRect load = place(ids::kLoadFile);
    const QRect program = place(ids::kProgram);
    const QRect path = place(ids::kFilePathText);
    const QRect banner = place(ids::kBanner);
    const QRect reset = place(ids::kResetCounts);
    W().resize(W().size() + QSize(120, 90));
    QTRY_COMPARE(place(ids::kCodeView).width(), code.width() + 120);
    // The 90 pixels go half to the view, half to the log (one either way when split unevenly).
    const int codeGain = place(ids::kCodeView).height() - code.height();
    const int logGain = place(ids::kMessagePane).height() - log.height();
    QCOMPARE(codeGain + logGain, 90);
    QVERIFY2(std::abs(codeGain - 45) <= 1, qPrintable(QString::number(codeGain)));
    QCOMPARE(place(ids::kMessagePane).width(), log.width() + 120);
    QCOMPARE(place(ids::kLoadFile), load);
    QCOMPARE(place(ids::kProgram), program.translated(120, 0));
    // The banner and what lies on it keep their place.
    QCOMPARE(place(ids::kBanner), banner);
    QCOMPARE(place(ids::kResetCounts), reset);
    // The path field and the bar under the view follow its bottom edge and its width.
    QCOMPARE(place(ids::kFilePathText), path.translated(0, codeGain).adjusted(0, 0, 120, 0));
    QCOMPARE(place(ids::kProgress).width(), place(ids::kFilePathText).width());
    QVERIFY(W().grab().save(folder + QStringLiteral("/main_window_grown.png")));
    QVERIFY2(Collisions().isEmpty(), qPrintable(Collisions().join(QStringLiteral("\n"))));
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
    shownWhileRunning.removeDuplicates();
    QCOMPARE(shownWhileRunning, QStringList{"RUNNING"});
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
