// The chip-operation buttons of the main window against the virtual writer: log lines, the
// progress bar, the library's questions, Auto runs and the off-line screens.
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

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
    QCOMPARE(MaskedLines(W()).last(), QStringLiteral("000 - Blank Check =>Fail   [T\"]"));
    QVERIFY(!bar.isEmpty());
    QCOMPARE(bar.last(), 100);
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
    QCOMPARE(MaskedLines(W()).last(), QStringLiteral("001 - Program =>%1   [T\"]").arg(outcome));
  }

  void unplugDuringProgramEndsCleanly() {
    LoadImage(Pattern(65536));
    tolvarex::sim::FaultPlan plan;
    plan.unplugAfterTransfers = 40;  // inside the image transfer
    Writer().SetFaultPlan(plan);
    Click(ids::kProgram);
    QCOMPARE(MaskedLines(W()).last(), QStringLiteral("001 - Program =>HID W/R error   [T\"]"));
    QVERIFY(W().Record().ImageData == nullptr);
    QVERIFY(!Find<QLineEdit>(W(), ids::kFilePathText)->isHidden());
    QVERIFY(Find<QProgressBar>(W(), ids::kProgress)->isHidden());
    QCOMPARE(Writer().HandlesOpened(), Writer().HandlesClosed());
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
    // A failure with a reason of another kind keeps its plain result text.
    Writer().SetFaultPlan({});
    plan = {};
    plan.refuseCommand = tolvarex::link::cmd::QueryFirmware::kKey;
    Writer().SetFaultPlan(plan);
    Click(ids::kCheckId);
    QCOMPARE(MaskedLines(W()).last(), QStringLiteral("001 - Check ID =>HID W/R error   [T\"]"));
  }

  void writeOptionsTakesTheEditValue() {
    Find<QCheckBox>(W(), ids::kBitSet)->click();
    Find<QLineEdit>(W(), ids::kGroup0Set)->setText(QStringLiteral("00123"));
    Click(ids::kWriteOptions);
    QCOMPARE(Writer().chip().options,
             (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0x23, 0x01, 0xF0, 0xFF}));
    Find<QLineEdit>(W(), ids::kGroup0Set)->clear();
    Click(ids::kWriteOptions);
    QCOMPARE(W().Record().GroupValue[0], 0u);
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
    const QString raw = QString::fromStdString(W().LogText());
    const QString expected = QStringLiteral(
        "001 - Auto ======>Start\n"
        "       WholeChip Erase =>Pass   [T\"]\r\n"
        "       Blank Check =>Pass   [T\"]\r\n"
        "       Program =>Pass   [T\"]\r\n"
        "       Verify =>Pass   [T\"]\r\n"
        "       Write Options =>Pass   [T\"]\r\n"
        "         Auto ======>End\n"
        "002 - Check ID =>Pass   [T\"]\r\n");
    QString masked = raw.mid(raw.indexOf(QStringLiteral("001 - Auto")));
    masked.replace(QRegularExpression(QStringLiteral("\\[\\d+\\.\\d{3}\"\\]")),
                   QStringLiteral("[T\"]"));
    QCOMPARE(masked, expected);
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
    QString log = QString::fromStdString(W().LogText());
    log.replace(QRegularExpression(QStringLiteral("\\[\\d+\\.\\d{3}\"\\]")),
                QStringLiteral("[T\"]"));
    QVERIFY2(log.endsWith(QStringLiteral("001 - Auto ======>Start\n"
                                         "       Blank Check =>Fail   [T\"]\r\n"
                                         "         Auto ======>End\n")),
             qPrintable(log));
    QCOMPARE(Writer().CommandSent(tolvarex::link::cmd::ProgramFlash::kKey),
             false);  // Program never ran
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
    QCOMPARE(MaskedLines(W()).last(), QStringLiteral("001 - Read Info =>Info is empty   [T\"]"));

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
};

QTEST_MAIN(OperationsTest)
#include "operations_test.moc"
