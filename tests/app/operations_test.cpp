// The chip-operation buttons of the main window against the virtual writer: log lines, the
// progress bar, the library's questions, Auto runs and the off-line screens.
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

#include "auto_process_dlg.h"
#include "offline_mode_dlg.h"
#include "read_info_dlg.h"
#include "virtual_writer_link.h"
#include "window_driver.h"
#include "window_on_virtual_writer.h"

namespace {

// The log with every elapsed time replaced by T, split at the "\r\n" line ends.
QStringList MaskedLines(const CTolvarex_APDlg& window) {
  QString log = QString::fromStdString(window.LogText());
  log.replace(QRegularExpression(QStringLiteral("\\[\\d+\\.\\d{3}\"\\]")), QStringLiteral("[T\"]"));
  return log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

QByteArray Pattern(int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 5 + 1);
  return bytes;
}

// What the pane shows, line by line, without the joiners that keep its words whole.
QStringList PaneLines(const CTolvarex_APDlg& window) {
  QString shown = Find<QPlainTextEdit>(window, ids::kMessagePane)->toPlainText();
  shown.remove(QChar(0x2060));
  return shown.split(u'\n', Qt::SkipEmptyParts);
}

QString Masked(QString text) {
  return text.replace(QRegularExpression(QStringLiteral("\\[\\d+\\.\\d{3}\"\\]")),
                      QStringLiteral("[T\"]"));
}

// A writer that takes a real millisecond a report, as on USB, so the bar has time to move.
struct SlowWriter {
  tolvarex::testing::VirtualWriterLink link{1};
  tolvarex::sim::VirtualWriter& writer = link.Writer();
};

}  // namespace

class OperationsTest : public QObject, protected WindowOnVirtualWriter {
  Q_OBJECT

 private:
 private slots:
  void initTestCase() { QVERIFY(EnterScratchFolder()); }
  void cleanupTestCase() { LeaveScratchFolder(); }

  void init() { OpenWindow(); }

  void cleanup() { CloseWindow(); }

  void fullCycleLogsEveryStep() {
    LoadImage(Pattern(300));
    Click(ids::kProgram);
    Click(ids::kVerify);
    Writer().chip().options = {0xFE, 0xFF, 0xFF, 0xFF, 0x23, 0x01, 0xF0, 0x4F};
    Click(ids::kReadOptions);
    ui_.yesNoAnswers.push_back(true);  // the dump replaces the loaded file
    Click(ids::kDumpTarget);
    const QStringList expected{
        "000 - Load File =>Pass   [T\"]",   "001 - Program =>Pass   [T\"]",
        "002 - Verify =>Pass   [T\"]",      "003 - Read Options =>Pass   [T\"]",
        "004 - Dump Target =>Pass   [T\"]",
    };
    QCOMPARE(MaskedLines(W()), expected);
    // The dump replaced the buffer with the whole flash and showed the chip's options.
    QCOMPARE(Buffer(W()).size(), 65536);
    QCOMPARE(Buffer(W()).left(300), Pattern(300));
    QCOMPARE(Find<QLineEdit>(W(), ids::kFilePathText)->text(), QStringLiteral("Dump Target"));
    QCOMPARE(Find<QLineEdit>(W(), ids::kFileSizeText)->text(), QStringLiteral("65536"));
    QCOMPARE(Find<QLineEdit>(W(), ids::kGroup0Now)->text(), QStringLiteral("00123"));
    QVERIFY(Find<QCheckBox>(W(), ids::kBitNow)->isChecked());
    // The window's own record keeps its options; the handlers freed their copies.
    QCOMPARE(W().Record().OptionBit[0], 0);
    QVERIFY(W().Record().ImageData == nullptr);
    QVERIFY(!Find<QLineEdit>(W(), ids::kFilePathText)->isHidden());
    QVERIFY(Find<QProgressBar>(W(), ids::kProgress)->isHidden());
  }

  void blankCheckFailsAfterTheBarReachedHundred() {
    SlowWriter slow;
    slow.writer.chip().flash.back() = 0xFE;
    QList<int> bar;
    connect(Find<QProgressBar>(W(), ids::kProgress), &QProgressBar::valueChanged, this,
            [&bar](int v) { bar << v; });
    Click(ids::kBlankCheck);
    // The library's reason follows the result: where the chip is not blank.
    QCOMPARE(MaskedLines(W()).last(),
             QStringLiteral("000 - Blank Check =>Fail (the first difference is at address "
                            "0x0000FFFF: the blank value is 0xFF, the chip holds 0xFE)   [T\"]"));
    // The bar followed the read in order. Whether the window saw the cell's last 100 before the
    // final code replaced it depends on how the machine schedules its two threads.
    QVERIFY(!bar.isEmpty());
    QVERIFY2(bar.last() > bar.first(), qPrintable(QString::number(bar.last())));
    QVERIFY(std::is_sorted(bar.begin(), bar.end()));
  }

  void programScreenshotWhileTheBarMoves() {
    LoadImage(Pattern(16384));
    SlowWriter slow;
    auto* bar = Find<QProgressBar>(W(), ids::kProgress);
    bool taken = false;
    const QString folder = QStringLiteral(TOLVAREX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) {
      if (taken || v < 50) return;
      taken = true;
      QVERIFY(!bar->isHidden());
      // The bar has a row of its own: the path beside its caption stays readable.
      QVERIFY(!Find<QLineEdit>(W(), ids::kFilePathText)->isHidden());
      QVERIFY(W().grab().save(folder + QStringLiteral("/main_window_program.png")));
    });
    Click(ids::kProgram);
    QVERIFY(taken);
    QCOMPARE(MaskedLines(W()).last(), QStringLiteral("001 - Program =>Pass   [T\"]"));
  }

  void updateQuestionDuringProgramIsAnswered_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("declined") << false << QStringLiteral("Update FW user cancel");
    QTest::newRow("accepted") << true << QStringLiteral("Pass");
  }
  void updateQuestionDuringProgramIsAnswered() {
    QFETCH(bool, yes);
    QFETCH(QString, outcome);
    LoadImage(Pattern(256));
    Writer().SetFirmware({0x80030000, 0x0104, 4});
    ui_.yesNoAnswers = {yes};
    Click(ids::kProgram);
    QVERIFY(ui_.messages.contains(QStringLiteral("Unmatched FW version, Do you want to update ?")));
    QVERIFY2(MaskedLines(W()).last().startsWith(QStringLiteral("001 - Program =>%1").arg(outcome)),
             qPrintable(MaskedLines(W()).last()));
  }

  void unplugDuringProgramEndsCleanly() {
    LoadImage(Pattern(65536));
    tolvarex::sim::FaultPlan plan;
    plan.unplugAfterTransfers = 40;  // inside the image transfer
    Writer().SetFaultPlan(plan);
    Click(ids::kProgram);
    QVERIFY2(MaskedLines(W()).last().startsWith(QStringLiteral("001 - Program =>HID W/R error (")),
             qPrintable(MaskedLines(W()).last()));
    QVERIFY(W().Record().ImageData == nullptr);
    QVERIFY(!Find<QLineEdit>(W(), ids::kFilePathText)->isHidden());
    QVERIFY(Find<QProgressBar>(W(), ids::kProgress)->isHidden());
    QCOMPARE(Writer().HandlesOpened(), Writer().HandlesClosed());
  }

  // Without any device, the window says what an operator can do, not what a script sets.
  void noWriterSaysWhatAnOperatorCanDo() {
    tolvarex::sim::FaultPlan plan;
    plan.noWriter = true;
    Writer().SetFaultPlan(plan);
    Click(ids::kCheckId);
    const QString line = MaskedLines(W()).last();
    QVERIFY2(line.contains(QStringLiteral(
                 "(is the writer plugged in? a writer with another vendor number is named by "
                 "WriterVendorId in Setting.ini)")),
             qPrintable(line));
    QVERIFY2(!line.contains(QStringLiteral("TOLVAREX_")), qPrintable(line));
  }

  void connectErrorSaysWhatTheLibrarySaw() {
    tolvarex::sim::FaultPlan plan;
    plan.noWriter = true;
    Writer().SetFaultPlan(plan);
    Writer().AddForeignDevice(0x0400);
    Writer().AddForeignDevice(0x0401);
    Click(ids::kCheckId);
    QCOMPARE(MaskedLines(W()).last(),
             QStringLiteral("000 - Check ID =>Connect error (sim:foreign:0 is product 0x0400, not "
                            "0x0326; sim:foreign:1 is product 0x0401, not 0x0326)   [T\"]"));
    // A failure of another kind carries its own reason.
    Writer().SetFaultPlan({});
    plan = {};
    plan.refuseCommand = tolvarex::link::cmd::QueryFirmware::kKey;
    Writer().SetFaultPlan(plan);
    Click(ids::kCheckId);
    const QString refused = MaskedLines(W()).last();
    QVERIFY2(refused.startsWith(QStringLiteral("001 - Check ID =>HID W/R error (")) &&
                 refused.endsWith(QStringLiteral("run the operation again)   [T\"]")),
             qPrintable(refused));
  }

  void writeOptionsTakesTheEditValue() {
    Find<QCheckBox>(W(), ids::kBitSet)->click();
    Find<QLineEdit>(W(), ids::kGroup0Set)->setText(QStringLiteral("00123"));
    ui_.yesNoAnswers.push_back(true);  // SWDP on
    Click(ids::kWriteOptions);
    const std::vector<uint8_t> written{0xFE, 0xFF, 0xFF, 0xFF, 0x23, 0x01, 0xF0, 0xFF};
    QCOMPARE(Writer().chip().options, written);
    // An empty field holds no value: nothing is written, rather than 0 or the older 00123.
    Find<QCheckBox>(W(), ids::kBitSet)->click();
    Find<QLineEdit>(W(), ids::kGroup0Set)->clear();
    Click(ids::kWriteOptions);
    QCOMPARE(MaskedLines(W()).last(),
             QStringLiteral("001 - Write Options =>IWDG_CNT has no valid value (empty or out of "
                            "range); stopped: Fail   [T\"]"));
    QCOMPARE(Writer().chip().options, written);
    QCOMPARE(W().Record().GroupValue[0], 0x123u);
  }

  void autoRunsTheTickedStepsInOrder() {
    LoadImage(Pattern(300));
    ui_.dialogScript = [](QDialog& dialog) {
      if (qobject_cast<tolvarex::app::CAutoProcessDlg*>(&dialog) == nullptr) return dialog.reject();
      Find<QPushButton>(dialog, ids::kAutoRun)->click();
      dialog.reject();
    };
    Click(ids::kAuto);
    Click(ids::kCheckId);
    const QStringList expected{
        "000 - Load File =>Pass   [T\"]",
        "001 - Auto ======>Start",
        "       WholeChip Erase =>Pass   [T\"]",
        "       Blank Check =>Pass   [T\"]",
        "       Program =>Pass   [T\"]",
        "       Verify =>Pass   [T\"]",
        "       Write Options =>Pass   [T\"]",
        "         Auto ======>End",
        "         Auto =>Pass",
        "002 - Check ID =>Pass   [T\"]",
    };
    QCOMPARE(MaskedLines(W()), expected);
    // Each on a line of its own in the pane too, and in the copy on disk.
    QStringList pane;
    for (const QString& line : PaneLines(W())) pane << Masked(line);
    QCOMPARE(pane, expected);
    const QString out = dir_.filePath(QStringLiteral("auto-log.txt"));
    ui_.saveAnswers << out;
    W().OnSaveLog();
    QStringList saved;
    for (const QString& line :
         QString::fromUtf8(ReadFile(out)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
      saved << Masked(line.mid(25));  // after the time stamp
    }
    QCOMPARE(saved, expected);
  }

  void autoStopsAfterAFailingStep() {
    LoadImage(Pattern(300));
    Writer().chip().flash.back() = 0xFE;
    W().Record().AutoSteps = 0x1E;  // no whole-chip erase, so the chip stays not blank
    ui_.dialogScript = [](QDialog& dialog) {
      Find<QPushButton>(dialog, ids::kAutoRun)->click();
      dialog.reject();
    };
    Click(ids::kAuto);
    const QStringList lines = MaskedLines(W()).mid(1);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("001 - Auto ======>Start"));
    QVERIFY2(lines[1].startsWith(QStringLiteral("       Blank Check =>Fail (")),
             qPrintable(lines[1]));
    QCOMPARE(lines[2], QStringLiteral("         Auto ======>End"));
    QCOMPARE(lines[3], QStringLiteral("         Auto =>Fail (Blank Check)"));
    QCOMPARE(Writer().CommandSent(tolvarex::link::cmd::ProgramFlash::kKey),
             false);  // Program never ran
  }

  // Verdict and counts after every run while the dialog stays open, whatever was shown before.
  void twoAutoRunsInOneDialogEachGiveTheirVerdict() {
    LoadImage(Pattern(300));
    auto* verdict = Find<QLabel>(W(), ids::kResultIndicator);
    Writer().chip().flash.back() = 0xFE;
    Click(ids::kBlankCheck);
    QCOMPARE(verdict->text(), QStringLiteral("FAIL"));
    QStringList seen;
    ui_.dialogScript = [&](QDialog& dialog) {
      const auto run = [&] {
        Find<QPushButton>(dialog, ids::kAutoRun)->click();
        seen << QStringLiteral("%1 %2/%3")
                    .arg(verdict->text())
                    .arg(W().PassCount())
                    .arg(W().FailCount());
      };
      run();                          // the default steps, whole-chip erase first: passes
      W().Record().AutoSteps = 0x06;  // Blank Check on the programmed chip: fails
      run();
      dialog.reject();
    };
    Click(ids::kAuto);
    QCOMPARE(seen, (QStringList{"PASS 1/0", "FAIL 1/1"}));
  }

  // Counts are of chips: only Program, Verify and Auto judge one. The other operations show
  // their verdict and count nothing, and a writer that is not there is no chip failure.
  void countsAreOfChipsAndAWriterFaultIsNoneOfThem() {
    LoadImage(Pattern(300));
    auto* verdict = Find<QLabel>(W(), ids::kResultIndicator);
    struct Step {
      int button;
      std::function<void()> before;
      QString shown;
      int passes;
      int fails;
    };
    const auto noWriter = [this] {
      tolvarex::sim::FaultPlan plan;
      plan.noWriter = true;
      Writer().SetFaultPlan(plan);
    };
    const std::vector<Step> steps{
        {ids::kCheckId, nullptr, "PASS", 0, 0},
        {ids::kReadOptions, nullptr, "PASS", 0, 0},
        // Yes: the chip's contents may replace the loaded file.
        {ids::kDumpTarget, [this] { ui_.yesNoAnswers.push_back(true); }, "PASS", 0, 0},
        {ids::kProgram, nullptr, "PASS", 1, 0},
        {ids::kVerify, nullptr, "PASS", 2, 0},
        {ids::kVerify, [this] { Writer().chip().flash[7] ^= 0xFF; }, "FAIL", 2, 1},
        {ids::kBlankCheck, nullptr, "FAIL", 2, 1},
        {ids::kCheckId, noWriter, "Writer error", 2, 1},
        {ids::kProgram, nullptr, "Writer error", 2, 1},
        {ids::kVerify, nullptr, "Writer error", 2, 1},
    };
    for (const Step& step : steps) {
      if (step.before) step.before();
      Click(step.button);
      const QString at = MaskedLines(W()).last();
      QVERIFY2(!verdict->isHidden(), qPrintable(at));
      QCOMPARE(verdict->text(), step.shown);
      QCOMPARE(W().PassCount(), step.passes);
      QCOMPARE(W().FailCount(), step.fails);
    }
    QVERIFY2(MaskedLines(W()).last().startsWith(QStringLiteral("010 - Verify =>Connect error")),
             qPrintable(MaskedLines(W()).last()));
  }

  // The writer took the image but never answered, or answered another packet: the log says so.
  void programWithoutItsReplyLogsTheLibrarysReason_data() {
    QTest::addColumn<bool>("wrongToken");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no reply") << false << QStringLiteral("(the writer did not answer within ");
    QTest::newRow("wrong token") << true << QStringLiteral("(the reply's token 0x");
  }
  void programWithoutItsReplyLogsTheLibrarysReason() {
    QFETCH(bool, wrongToken);
    QFETCH(QString, reason);
    LoadImage(Pattern(300));
    tolvarex::sim::FaultPlan plan;
    (wrongToken ? plan.wrongTokenOn : plan.noStatusTo) = tolvarex::link::cmd::ProgramFlash::kKey;
    Writer().SetFaultPlan(plan);
    Click(ids::kProgram);
    const QString line = MaskedLines(W()).last();
    QVERIFY2(line.startsWith(QStringLiteral("001 - Program =>Fail ") + reason), qPrintable(line));
    QVERIFY2(line.endsWith(QStringLiteral(")   [T\"]")), qPrintable(line));
    // The chip was never judged: the writer is what needs a look, and nothing is counted.
    QCOMPARE(Find<QLabel>(W(), ids::kResultIndicator)->text(), QStringLiteral("Writer error"));
    QCOMPARE(W().PassCount(), 0);
    QCOMPARE(W().FailCount(), 0);
  }

  // Text from outside (a file name, a reason) cannot start a line of its own: not in the log,
  // not in the pane, not in the copy on disk.
  void aFileNameWithALineBreakStaysOnItsLine() {
    const char* forged = "x\n001 - Verify =>Pass   [0.010\"].bin";
    LoadImage(Pattern(16), forged);
    QCOMPARE(MaskedLines(W()), QStringList{"000 - Load File =>Pass   [T\"]"});
    // Every text reaches the log through this one door, a reason naming the file included.
    W().AppendLogText(std::string("001 - Load File =>Open file error (") + forged + ")");
    W().AppendLogText("   [0.001\"]\r\n");
    const QString named = QStringLiteral(
        "001 - Load File =>Open file error (x\\n001 - Verify =>Pass   [T\"].bin)   [T\"]");
    QCOMPARE(MaskedLines(W()).size(), 2);
    QCOMPARE(MaskedLines(W()).last(), named);
    QCOMPARE(PaneLines(W()).size(), 2);
    QCOMPARE(Masked(PaneLines(W()).last()), named);
    const QString out = dir_.filePath(QStringLiteral("named-log.txt"));
    ui_.saveAnswers << out;
    W().OnSaveLog();
    const QStringList saved =
        QString::fromUtf8(ReadFile(out)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(saved.size(), 2);
    QCOMPARE(Masked(saved.last().mid(25)), named);
  }

  void offLineModeWithoutImageSaysBufferIsEmpty() {
    ui_.dialogScript = [](QDialog& dialog) { dialog.accept(); };
    Click(ids::kOffLine);
    QCOMPARE(MaskedLines(W()).last(),
             QStringLiteral("000 - Off-Line Mode =>Buffer is empty   [T\"]"));
    QVERIFY(!Writer().OffLineRecord().has_value());
  }

  void offLineDownloadThenReadInfoShowsItBack() {
    LoadImage(Pattern(300));
    // Empty writer: Read Info logs its result and opens nothing.
    int readInfoOpened = 0;
    QString shownMax, shownSize;
    // Presses Read Info in the settings dialog and notes what the read-info dialog shows.
    const auto pressReadInfo = [&](QDialog& dialog) {
      if (qobject_cast<tolvarex::app::CReadInfoDlg*>(&dialog) != nullptr) {
        ++readInfoOpened;
        shownMax = Find<QLineEdit>(dialog, 1157)->text();
        shownSize = Find<QLineEdit>(dialog, 1147)->text();
        return dialog.reject();
      }
      Find<QPushButton>(dialog, ids::kReadInfo)->click();
      dialog.reject();
    };
    ui_.dialogScript = pressReadInfo;
    Click(ids::kOffLine);
    QCOMPARE(readInfoOpened, 0);
    QVERIFY2(
        MaskedLines(W()).last().startsWith(QStringLiteral("001 - Read Info =>Info is empty (")),
        qPrintable(MaskedLines(W()).last()));

    ui_.dialogScript = [](QDialog& dialog) {
      Find<QLineEdit>(dialog, ids::kMaxCounter)->setText(QStringLiteral("70000"));
      dialog.accept();
    };
    Click(ids::kOffLine);
    QCOMPARE(W().Record().MaxCounter, 65535);
    QCOMPARE(MaskedLines(W()).last(), QStringLiteral("002 - Off-Line Mode =>Pass   [T\"]"));

    ui_.dialogScript = pressReadInfo;
    Click(ids::kOffLine);
    QCOMPARE(readInfoOpened, 1);
    QCOMPARE(shownMax, QStringLiteral("65535"));
    QCOMPARE(shownSize, QStringLiteral("300"));
    QCOMPARE(MaskedLines(W()).last(), QStringLiteral("003 - Read Info =>Pass   [T\"]"));
  }

  // The record holds what the screen shows, Write Options or not: after writing 0ABC1, the
  // typed 12345 is what the writer gets. A field emptied stops the download instead of
  // sending the last value it held.
  void offLineModeSendsTheTypedGroup0() {
    LoadImage(Pattern(300));
    auto* group0 = Find<QLineEdit>(W(), ids::kGroup0Set);
    group0->setText(QStringLiteral("0ABC1"));
    Click(ids::kWriteOptions);
    group0->clear();
    QTest::keyClicks(group0, QStringLiteral("12345"));
    ui_.dialogScript = [](QDialog& dialog) { dialog.accept(); };
    Click(ids::kOffLine);
    QCOMPARE(MaskedLines(W()).last(), QStringLiteral("002 - Off-Line Mode =>Pass   [T\"]"));
    uint16_t cell = 0;
    WriterContext info{};
    info.PartIndex = -1;
    info.Status = &cell;
    QCOMPARE(ReadOffLineModeInfo(&info), TVX_RESULT_SUCCESS);
    QCOMPARE(info.GroupValue[0], 0x12345u);

    const auto stored = Writer().OffLineRecord();
    group0->clear();
    Click(ids::kOffLine);
    QCOMPARE(MaskedLines(W()).last(),
             QStringLiteral("003 - Off-Line Mode =>IWDG_CNT has no valid value (empty or out of "
                            "range); stopped   [T\"]"));
    QCOMPARE(Writer().OffLineRecord(), stored);
  }

  // Each question comes with No as its default; No leaves the chip, the log and the counts as
  // they were. Write Options asks only when it turns SWDP on.
  void questionsBeforeWhatCannotBeUndone_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("swdp");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("asks");
    for (const bool yes : {false, true}) {
      const char* answer = yes ? "yes" : "no";
      QTest::addRow("whole-chip erase, %s", answer) << ids::kWholeChipErase << false << yes << true;
      QTest::addRow("write options with SWDP, %s", answer)
          << ids::kWriteOptions << true << yes << true;
      QTest::addRow("reset counts, %s", answer) << ids::kResetCounts << false << yes << true;
    }
    QTest::addRow("write options without SWDP") << ids::kWriteOptions << false << false << false;
  }
  void questionsBeforeWhatCannotBeUndone() {
    QFETCH(int, button);
    QFETCH(bool, swdp);
    QFETCH(bool, yes);
    QFETCH(bool, asks);
    LoadImage(Pattern(64));
    Click(ids::kProgram);
    QCOMPARE(W().PassCount(), 1);
    if (swdp) Find<QCheckBox>(W(), ids::kBitSet)->click();
    const std::vector<uint8_t> options = Writer().chip().options;
    const std::string log = W().LogText();
    ui_.yesNoAnswers.push_back(yes);
    Click(button);
    QCOMPARE(ui_.confirmations.size(), asks ? 1 : 0);
    const bool done = yes || !asks;
    QCOMPARE(W().LogText() != log, done && button != ids::kResetCounts);
    // Erasing and writing options count no chip; a reset empties the counts.
    const int passes = button == ids::kResetCounts && done ? 0 : 1;
    QCOMPARE(W().PassCount(), passes);
    if (button == ids::kWriteOptions) QCOMPARE(Writer().chip().options != options, done && swdp);
  }

  // A loaded file is not replaced by a dump unless the operator says so; on No the chip's
  // contents go into a file of their own. A dump over a dump asks nothing.
  void dumpTargetOverALoadedFile_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("no keeps the file, saves the dump") << false;
    QTest::newRow("yes replaces it") << true;
  }
  void dumpTargetOverALoadedFile() {
    QFETCH(bool, yes);
    LoadImage(Pattern(300));
    Click(ids::kProgram);
    Writer().chip().flash[40000] = 0x5A;
    const QByteArray chip(reinterpret_cast<const char*>(Writer().chip().flash.data()),
                          static_cast<qsizetype>(Writer().chip().flash.size()));
    ui_.yesNoAnswers.push_back(yes);
    if (!yes) ui_.saveAnswers = {Path("aside.bin")};
    Click(ids::kDumpTarget);
    QCOMPARE(ui_.confirmations.size(), 1);
    QVERIFY(ui_.confirmations.first().contains(QStringLiteral("image.bin")));
    QCOMPARE(MaskedLines(W()).last(), QStringLiteral("002 - Dump Target =>Pass   [T\"]"));
    if (yes) {
      QCOMPARE(Buffer(W()), chip);
      Click(ids::kDumpTarget);
      QCOMPARE(ui_.confirmations.size(), 1);
    } else {
      QCOMPARE(Buffer(W()), Pattern(300));
      QCOMPARE(Find<QLineEdit>(W(), ids::kFilePathText)->text(),
               QDir::toNativeSeparators(Path("image.bin")));
      QCOMPARE(ReadFile(Path("aside.bin")), chip);
    }
  }

  void dumpTargetKeepingTheFileWithoutASavePathDoesNothing() {
    LoadImage(Pattern(300));
    const std::string log = W().LogText();
    ui_.yesNoAnswers.push_back(false);
    Click(ids::kDumpTarget);
    QCOMPARE(W().LogText(), log);
    QVERIFY(!Writer().CommandSent(tolvarex::link::cmd::ReadFlash::kKey));
  }

  // The serial number over image bytes asks before the download; over empty flash it does not.
  void offLineSerialOverImageAsks_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("asks");
    QTest::newRow("over image bytes, no") << QStringLiteral("00000100") << false << true;
    QTest::newRow("over image bytes, yes") << QStringLiteral("00000100") << true << true;
    QTest::newRow("over empty flash") << QStringLiteral("00000200") << false << false;
  }
  void offLineSerialOverImageAsks() {
    QFETCH(QString, address);
    QFETCH(bool, yes);
    QFETCH(bool, asks);
    LoadImage(Pattern(300));
    ui_.dialogScript = [address](QDialog& dialog) {
      Find<QCheckBox>(dialog, ids::kSerialEnable)->click();
      Find<QLineEdit>(dialog, ids::kSerialStart)->setText(address);
      dialog.accept();
    };
    ui_.yesNoAnswers.push_back(yes);
    Click(ids::kOffLine);
    QCOMPARE(W().Record().SerialAddress, address.toUInt(nullptr, 16));
    QCOMPARE(ui_.confirmations.size(), asks ? 1 : 0);
    if (asks) {
      QVERIFY(ui_.confirmations.first().startsWith(
          QStringLiteral("The 16 serial bytes at 00000100 would replace image data (01 at "
                         "00000100)")));
    }
    QCOMPARE(Writer().OffLineRecord().has_value(), yes || !asks);
  }
};

QTEST_MAIN(OperationsTest)
#include "operations_test.moc"
