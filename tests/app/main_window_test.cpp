// Drives the main window by control id under the offscreen platform.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <memory>

#include "buffer_commands.h"
#include "hex_edit_base.h"
#include "language_texts.h"
#include "option_panel.h"
#include "scripted_ui_services.h"
#include "tolvarex_ap_dlg.h"
#include "window_driver.h"

namespace {

using tolvarex::app::TextId;

// Expected order of the part list in the default catalogue. Tests compare the whole list and pick
// parts by index into it, so index 2 is the part the restart and part-switch tests expect to see
// again.
const QStringList kPartNames{"TQ47R210B4E2", "TQ47R210A4E2", "TQ47R210B4D2", "TQ47R210A4C2"};

// Selects a part the way a user would. QComboBox::setCurrentIndex alone does not emit activated,
// so the signal is emitted by hand. Posted events are then delivered so that queued work started
// by the handler is done before the caller inspects the window.
void ChoosePart(CTolvarex_APDlg& window, int index) {
  auto* parts = Find<QComboBox>(window, ids::kPartList);
  parts->setCurrentIndex(index);
  emit parts->activated(index);
  QCoreApplication::sendPostedEvents();
}

// Returns the last non-empty line of the log, split at "\r\n" only. An empty log gives an empty
// QString, which codePageSetting compares against when no message is expected.
QString LastLogLine(const CTolvarex_APDlg& window) {
  const QString log = QString::fromStdString(window.LogText());
  const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  return lines.isEmpty() ? QString() : lines.last();
}

// A one-part catalogue with memory-size groups, a list group and a bit linked to group 2.
int32_t MemoryCatalogue(const BodyInfo** table) {
  // Static storage keeps the row alive after return, because the caller gets only a pointer into
  // it. The returned count of 1 must match the array length.
  static const BodyInfo rows[1] = {{
      "TEST-ISP",
      1,
      8192,
      256,
      0,
      {{"NA", "NA", 0},
       {"ISP-memory", "ISP-IAP-SET01", 2},
       {"IAP-memory", "ISP-IAP-SET01", 7},
       {"Level", "Low,Mid,High", 1}},
      {{"LINK", 2, "linked to the IAP list", 1},
       {"NA", 0, "NA", 0},
       {"NA", 0, "NA", 0},
       {"NA", 0, "NA", 0},
       {"NA", 0, "NA", 0},
       {"NA", 0, "NA", 0},
       {"NA", 0, "NA", 0},
       {"NA", 0, "NA", 0}},
  }};
  *table = rows;
  return 1;
}

// Reports no parts at all and a null table, so the window's start path for an empty catalogue is
// exercised.
int32_t EmptyCatalogue(const BodyInfo** table) {
  *table = nullptr;
  return 0;
}

}  // namespace

// Each test opens its own window against a fresh ScriptedUiServices, which supplies scripted
// dialog and save answers and records messages, filters and dialog runs. All file work happens in
// one temporary directory that is made the working directory. init deletes both settings files, so
// no test sees state saved by another.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // Lives for the whole run and holds every file the tests write; previousDir_ keeps the working
  // directory to restore in cleanupTestCase.
  QTemporaryDir dir_;
  QString previousDir_;

  QString Path(const QString& name) const { return dir_.filePath(name); }
  // Where settings go when the working directory has no Setting.ini.
  static QString UserSettings() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/Setting.ini";
  }

 private slots:
  // The working directory becomes the temporary directory, so a relative Setting.ini lands there.
  // XDG_CONFIG_HOME is pointed under it, so on Unix QStandardPaths resolves UserSettings inside
  // the temporary directory instead of the real user profile. This must happen before any window
  // is opened.
  void initTestCase() {
    QVERIFY(dir_.isValid());
    previousDir_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    qputenv("XDG_CONFIG_HOME", Path("config").toUtf8());
  }
  void cleanupTestCase() { QDir::setCurrent(previousDir_); }
  // Removes both places a settings file can be found, so each test starts as a first run unless it
  // writes Setting.ini itself first.
  void init() {
    QFile::remove(Path("Setting.ini"));
    QFile::remove(UserSettings());
  }

  // Checks the state after a plain start with the default catalogue. The first part is chosen.
  // Group 0 shows its catalogue title and value, while groups 1 to 3 read "NA" and are disabled.
  // Four named bits carry tooltips shared by label and box, and four blank bits are disabled. The
  // buttons that need a buffer stay disabled until something is loaded.
  void startShowsCatalogueAndDefaults() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    auto* series = Find<QComboBox>(*window, ids::kSeriesList);
    QCOMPARE(series->count(), 1);
    QCOMPARE(series->currentText(), QStringLiteral("47R210 Series"));
    auto* parts = Find<QComboBox>(*window, ids::kPartList);
    QStringList names;
    for (int i = 0; i < parts->count(); ++i) names << parts->itemText(i);
    QCOMPARE(names, kPartNames);
    QCOMPARE(parts->currentIndex(), 0);

    QCOMPARE(window->windowTitle(), QStringLiteral("Ardvelt Tolvarex test v1.1.0.0"));
    QCOMPARE(Find<QGroupBox>(*window, ids::kGroupBox)->title(), QStringLiteral("IWDG_CNT"));
    QVERIFY(Find<QGroupBox>(*window, ids::kGroupBox)->isEnabled());
    QCOMPARE(Find<QLineEdit>(*window, ids::kGroup0Set)->text(), QStringLiteral("FFFFF"));
    for (int g = 1; g < 4; ++g) {
      QCOMPARE(Find<QGroupBox>(*window, ids::kGroupBox + g)->title(), QStringLiteral("NA"));
      QVERIFY(!Find<QGroupBox>(*window, ids::kGroupBox + g)->isEnabled());
      QVERIFY(!Find<QComboBox>(*window, ids::kGroupCombo + g)->isEnabled());
    }
    const QStringList bits{"SWDP", "IWDGMODE", "IWDGINTMASK", "IWDGON"};
    for (int k = 0; k < 8; ++k) {
      auto* box = Find<QCheckBox>(*window, ids::kBitSet + k);
      auto* label = Find<QLabel>(*window, ids::kBitLabel + k);
      QVERIFY(!box->isChecked());
      if (k < 4) {
        QCOMPARE(label->text(), bits[k]);
        QVERIFY(box->isEnabled());
        QVERIFY(!label->toolTip().isEmpty());
        QCOMPARE(box->toolTip(), label->toolTip());
      } else {
        QVERIFY(label->text().isEmpty());
        QVERIFY(!box->isEnabled());
        QVERIFY(label->toolTip().isEmpty() && box->toolTip().isEmpty());
      }
    }
    for (int id : {ids::kSaveBuffer, ids::kSaveAvj, ids::kProgram, ids::kVerify, ids::kAuto})
      QVERIFY(!Find<QPushButton>(*window, id)->isEnabled());
    for (int id :
         {ids::kLoadFile, ids::kDumpTarget, ids::kOffLine, ids::kClear, ids::kCheckId, ids::kErase,
          ids::kBlankCheck, ids::kWriteOptions, ids::kReadOptions, ids::kWholeChipErase}) {
      QVERIFY(Find<QPushButton>(*window, id)->isEnabled());
    }
    // The ISP-insert and engineer buttons and the progress widget start hidden, not merely
    // disabled.
    QVERIFY(Find<QPushButton>(*window, ids::kInsertIsp)->isHidden());
    QVERIFY(Find<QPushButton>(*window, ids::kEngineer)->isHidden());
    QVERIFY(Find<QWidget>(*window, ids::kProgress)->isHidden());

    const WriterContext& record = window->Record();
    QCOMPARE(record.PartIndex, 0);
    QCOMPARE(record.GroupValue[0], 0xFFFFFu);  // what the group-0 edit shows
    for (int k = 0; k < 8; ++k) QCOMPARE(record.OptionBit[k], 0);
    QCOMPARE(int(record.AutoSteps), 0x1F);
    // The default serial address is 16 bytes below the top of a 64 KB flash: 65536 - 16 = 0xFFF0.
    QCOMPARE(record.SerialAddress, 65536u - 16u);
    QCOMPARE(int(record.IspSource), 0xFF);
    QVERIFY(record.Status != nullptr);
    QCOMPARE(window->UpdateTips(), 0);
    QVERIFY(ui.messages.isEmpty());
  }

  // With a zero-row catalogue the window reports it through the message service, fills neither
  // list, and marks the record with part index -1 instead of selecting a part.
  void emptyCatalogueShowsMessageAndSelectsNothing() {
    ScriptedUiServices ui;
    auto window = Open(ui, &EmptyCatalogue);
    QCOMPARE(ui.messages, QStringList{"DLL does not have any body info !"});
    QCOMPARE(Find<QComboBox>(*window, ids::kSeriesList)->count(), 0);
    QCOMPARE(Find<QComboBox>(*window, ids::kPartList)->count(), 0);
    QCOMPARE(window->Record().PartIndex, -1);
  }

  // Re-choosing the selected part must keep the log, buffer and buttons. Choosing another part
  // clears the log, pane, buffer and file fields and disables the buffer-dependent buttons. The
  // log counter also restarts, so the next load is numbered 000 again.
  void partChangeResetsButReselectKeeps() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    WriteFile(Path("a.bin"), QByteArray(16, '\x11'));
    ui.dialogScript = AreaAnswer(false, true);
    LoadFile(*window, ui, Path("a.bin"));
    LoadFile(*window, ui, Path("a.bin"));
    const std::string log = window->LogText();
    QVERIFY(QString::fromStdString(log).startsWith("000 - Load File =>Pass"));

    ChoosePart(*window, 0);
    QCOMPARE(window->LogText(), log);
    QCOMPARE(Buffer(*window), QByteArray(16, '\x11'));
    QVERIFY(Find<QPushButton>(*window, ids::kProgram)->isEnabled());

    ChoosePart(*window, 2);
    QCOMPARE(window->Record().PartIndex, 2);
    QVERIFY(window->LogText().empty());
    QVERIFY(Find<QPlainTextEdit>(*window, ids::kMessagePane)->toPlainText().isEmpty());
    QVERIFY(Buffer(*window).isEmpty());
    for (int id : {ids::kFilePathText, ids::kFileSizeText, ids::kCheckSumText})
      QVERIFY(Find<QLineEdit>(*window, id)->text().isEmpty());
    for (int id : {ids::kSaveBuffer, ids::kSaveAvj, ids::kProgram, ids::kVerify, ids::kAuto})
      QVERIFY(!Find<QPushButton>(*window, id)->isEnabled());

    LoadFile(*window, ui, Path("a.bin"));
    QVERIFY(QString::fromStdString(window->LogText()).startsWith("000 - Load File =>Pass"));
  }

  // Pieces appended without "\r\n" join the current line, so Erase, Pass and the timing make one
  // line. After the pieces are checked, Clear must empty both the log text and the counter.
  void logLinesBreakOnlyAtCarriageReturnLineFeed() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    // AppendLog takes a printf-style format plus arguments. "%03d" with 7 gives the "007" prefix.
    window->AppendLog("%03d - %s ======>Start\r\n", 7, "Auto");
    window->AppendLog("       %s =>", "Erase");
    window->AppendLog("%s", "Pass");
    window->AppendLog("   [%.3f\"]\r\n", 0.25);
    // A line end inside a piece is no line end: it is shown written out.
    window->AppendLog("%s", "Fail (x\ny)");
    QCOMPARE(window->LogText(), std::string("007 - Auto ======>Start\r\n       Erase =>Pass   "
                                            "[0.250\"]\r\nFail (x\\ny)"));
    QString pane = Find<QPlainTextEdit>(*window, ids::kMessagePane)->toPlainText();
    // U+2060 characters present in the pane are stripped, so the comparison covers only the
    // visible text.
    pane.remove(QChar(0x2060));
    QCOMPARE(pane, QStringLiteral(
                       "007 - Auto ======>Start\n       Erase =>Pass   [0.250\"]\nFail (x\\ny)"));
    Find<QPushButton>(*window, ids::kClear)->click();
    QVERIFY(window->LogText().empty());
    QCOMPARE(window->LogCounter(), 0);
  }

  // Section and key names match regardless of case, spaces around '=' are allowed, and CRLF line
  // ends work. A non-number reads as flag 0. Any other number is kept as the flag and shows the
  // second-language texts, yet only flag 1 checks the Chinese menu action, so flag 2 leaves
  // English checked.
  void languageFromSettingsAndSwitch_data() {
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<bool>("englishChecked");
    QTest::addColumn<bool>("chineseChecked");
    QTest::newRow("missing file") << QByteArray() << 0 << false << true << false;
    QTest::newRow("English") << QByteArray("[Setting]\nLanguage=0\n") << 0 << false << true
                             << false;
    QTest::newRow("Chinese") << QByteArray("[setting]\r\nlanguage = 1\r\n") << 1 << true << false
                             << true;
    QTest::newRow("not a number") << QByteArray("[Setting]\nLanguage=abc\n") << 0 << false << true
                                  << false;
    QTest::newRow("other value") << QByteArray("[Setting]\nLanguage=2\n") << 2 << true << true
                                 << false;
  }
  // Every control listed in kMainCaptions is compared with Text(entry.text, 0 or 1). The shown
  // text is read from whichever of button, label or group box the control turns out to be.
  void languageFromSettingsAndSwitch() {
    QFETCH(QByteArray, settings);
    QFETCH(int, flag);
    QFETCH(bool, chinese);
    QFETCH(bool, englishChecked);
    QFETCH(bool, chineseChecked);
    if (!settings.isEmpty()) WriteFile(Path("Setting.ini"), settings);
    ScriptedUiServices ui;
    auto window = Open(ui);
    QCOMPARE(window->LanguageFlag(), flag);
    QCOMPARE(window->windowTitle(), chinese ? QStringLiteral("Ardvelt科技 Tolvarex test v1.1.0.0")
                                            : QStringLiteral("Ardvelt Tolvarex test v1.1.0.0"));
    for (const auto& entry : tolvarex::app::kMainCaptions) {
      const QString expected = QString::fromUtf8(tolvarex::app::Text(entry.text, chinese ? 1 : 0));
      QWidget* control = Find<QWidget>(*window, entry.id);
      QString shown;
      if (auto* button = qobject_cast<QAbstractButton*>(control)) shown = button->text();
      if (auto* label = qobject_cast<QLabel*>(control)) shown = label->text();
      if (auto* box = qobject_cast<QGroupBox*>(control)) shown = box->title();
      QCOMPARE(shown, expected);
    }
    QCOMPARE(window->findChild<QAction*>(Id(ids::kEnglishCommand))->isChecked(), englishChecked);
    QCOMPARE(window->findChild<QAction*>(Id(ids::kChineseCommand))->isChecked(), chineseChecked);
    // Catalogue texts stay as they are in either language.
    QCOMPARE(Find<QGroupBox>(*window, ids::kGroupBox)->title(), QStringLiteral("IWDG_CNT"));
  }

  // Switching language must rewrite only the Language value in place, keeping the comment line,
  // other keys, the other section and the CRLF line ends, and must leave the log alone. The inner
  // scope closes the window before the file is read. The reopened window starts in the language
  // just saved, and switching back writes Language=0.
  void languageSwitchRewritesOnlyItsKey() {
    WriteFile(
        Path("Setting.ini"),
        "; operator settings\r\n[Setting]\r\nUpdateTips=1\r\nLanguage=0\r\n[Other]\r\nA=b\r\n");
    ScriptedUiServices ui;
    {
      auto window = Open(ui);
      QCOMPARE(window->UpdateTips(), 1);
      window->AppendLog("%s", "kept");
      window->findChild<QAction*>(Id(ids::kChineseCommand))->trigger();
      QCOMPARE(Find<QPushButton>(*window, ids::kLoadFile)->text(), QStringLiteral("打开文件"));
      QVERIFY(window->findChild<QAction*>(Id(ids::kChineseCommand))->isChecked());
      QVERIFY(!window->findChild<QAction*>(Id(ids::kEnglishCommand))->isChecked());
      QCOMPARE(window->LogText(), std::string("kept"));
    }
    QCOMPARE(ReadFile(Path("Setting.ini")),
             QByteArray("; operator settings\r\n[Setting]\r\nUpdateTips=1\r\nLanguage=1\r\n"
                        "[Other]\r\nA=b\r\n"));
    auto window = Open(ui);
    QCOMPARE(window->windowTitle(), QStringLiteral("Ardvelt科技 Tolvarex test v1.1.0.0"));
    window->findChild<QAction*>(Id(ids::kEnglishCommand))->trigger();
    QCOMPARE(window->windowTitle(), QStringLiteral("Ardvelt Tolvarex test v1.1.0.0"));
    QVERIFY(ReadFile(Path("Setting.ini")).contains("Language=0\r\n"));
  }

  // In both languages each field caption must be non-empty and at least as wide as its size hint,
  // so no text is cut. It must also start no more than 4 pixels above its field and end to the
  // field's left with a gap under 12 pixels.
  void fieldCaptionsSitWholeBesideTheirFields() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    const std::pair<int, int> captions[] = {{ids::kPartNoLabel, ids::kSeriesList},
                                            {ids::kFilePathLabel, ids::kFilePathText},
                                            {ids::kFileSizeLabel, ids::kFileSizeText},
                                            {ids::kCheckSumLabel, ids::kCheckSumText}};
    for (int command : {ids::kEnglishCommand, ids::kChineseCommand}) {
      window->findChild<QAction*>(Id(command))->trigger();
      for (const auto& [captionId, fieldId] : captions) {
        auto* caption = Find<QLabel>(*window, captionId);
        auto* field = Find<QWidget>(*window, fieldId);
        // Both rectangles are mapped to window coordinates, because caption and field may sit in
        // different parent widgets.
        const QRect shown(caption->mapTo(window.get(), QPoint(0, 0)), caption->size());
        const QRect next(field->mapTo(window.get(), QPoint(0, 0)), field->size());
        QVERIFY2(!caption->text().isEmpty(), qPrintable(Id(captionId)));
        QVERIFY2(caption->width() >= caption->sizeHint().width(), qPrintable(Id(captionId)));
        QVERIFY2(shown.height() > 0 && shown.top() >= next.top() - 4, qPrintable(Id(captionId)));
        QVERIFY2(shown.right() < next.left() && next.left() - shown.right() < 12,
                 qPrintable(Id(captionId)));
      }
    }
  }

  // With no Setting.ini in the working directory, the switch writes a new file at the user
  // location holding just the section and key. It creates no file in the working directory.
  void languageSwitchCreatesMissingSettings() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    window->findChild<QAction*>(Id(ids::kChineseCommand))->trigger();
    QCOMPARE(ReadFile(UserSettings()), QByteArray("[Setting]\r\nLanguage=1\r\n"));
    QVERIFY(!QFile::exists(Path("Setting.ini")));
  }

  // A load that fails on a malformed line must leave no size and keep every buffer-dependent
  // button disabled. A file holding only the end-of-file record loads as an empty image.
  void hexFileWithOnlyEndRecordGivesEmptyBuffer() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    ui.dialogScript = AreaAnswer(false, true);
    // A text of another kind named .hex holds no record at all: no image, not an empty one.
    WriteFile(Path("notes.hex"), "Release notes\r\n: nothing to program\r\n");
    LoadFile(*window, ui, Path("notes.hex"));
    // Refused with the line and why, not loaded up to the damage.
    QVERIFY2(LastLogLine(*window).startsWith("000 - Load File =>Fail (line 2: "),
             qPrintable(LastLogLine(*window)));
    QVERIFY(Find<QLineEdit>(*window, ids::kFileSizeText)->text().isEmpty());
    for (int id : {ids::kSaveBuffer, ids::kSaveAvj, ids::kProgram, ids::kVerify, ids::kAuto})
      QVERIFY(!Find<QPushButton>(*window, id)->isEnabled());
    Find<QPushButton>(*window, ids::kClear)->click();

    WriteFile(Path("empty.hex"), ":00000001FF\r\n");
    LoadFile(*window, ui, Path("empty.hex"));
    // The end-of-file record alone gives size 0, checksum 0000 and the native-separator path. Save
    // Buffer and Save AVJ become available while the buffer is empty.
    QCOMPARE(Find<QLineEdit>(*window, ids::kFileSizeText)->text(), QStringLiteral("0"));
    QCOMPARE(Find<QLineEdit>(*window, ids::kCheckSumText)->text(), QStringLiteral("0000"));
    QCOMPARE(Find<QLineEdit>(*window, ids::kFilePathText)->text(),
             QDir::toNativeSeparators(Path("empty.hex")));
    QVERIFY(Buffer(*window).isEmpty());
    for (int id : {ids::kSaveBuffer, ids::kSaveAvj})
      QVERIFY(Find<QPushButton>(*window, id)->isEnabled());
    // Nothing to put into a chip or to compare with one.
    for (int id : {ids::kProgram, ids::kVerify, ids::kAuto})
      QVERIFY(!Find<QPushButton>(*window, id)->isEnabled());
    QCOMPARE(QString::fromUtf8(window->Record().ImageName), QStringLiteral("empty.hex"));
    // The whole log must be exactly one line: the pass entry with the elapsed time in seconds to
    // three decimals, then "\r\n".
    QVERIFY(
        QRegularExpression(QStringLiteral("^000 - Load File =>Pass   \\[\\d+\\.\\d{3}\"\\]\r\n$"))
            .match(QString::fromStdString(window->LogText()))
            .hasMatch());
  }

  void hexImageWithFlashAliasAndChecksum() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    // Extended linear address 0x0800 maps to 0; three data bytes 01 02 03 at 0x0010.
    WriteFile(Path("alias.Hex"), ":020000040800F2\n:03001000010203E7\n:00000001FF\n");
    ui.dialogScript = AreaAnswer(false, true);
    LoadFile(*window, ui, Path("alias.Hex"));
    // The buffer runs from 0 to the last data byte, so it is 0x13 = 19 bytes long, and the 16
    // bytes before 0x10 are filled with 0xFF. The checksum is the 16-bit sum of all bytes: 16 *
    // 0xFF + 1 + 2 + 3 = 4086 = 0x0FF6.
    QByteArray expected(0x13, '\xFF');
    expected[0x10] = 1;
    expected[0x11] = 2;
    expected[0x12] = 3;
    QCOMPARE(Buffer(*window), expected);
    QCOMPARE(Find<QLineEdit>(*window, ids::kFileSizeText)->text(), QStringLiteral("19"));
    QCOMPARE(Find<QLineEdit>(*window, ids::kCheckSumText)->text(),
             QString::asprintf("%04X", (16 * 0xFF + 6) & 0xFFFF));
  }

  // The data area starts at 0xEC00, so 5120 = 0x1400 bytes occupy 0xEC00 through 0xFFFF and the
  // buffer grows to 65536 bytes. One byte more passes the 64 KB top and is refused.
  void dataAreaLimit_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fits");
    QTest::newRow("5120 bytes end at 0xFFFF") << 5120 << true;
    QTest::newRow("5121 bytes are one too many") << 5121 << false;
  }
  void dataAreaLimit() {
    QFETCH(int, size);
    QFETCH(bool, fits);
    ScriptedUiServices ui;
    auto window = Open(ui);
    WriteFile(Path("base.bin"), QByteArray(4, '\x5A'));
    ui.dialogScript = AreaAnswer(false, true);
    LoadFile(*window, ui, Path("base.bin"));
    WriteFile(Path("data.bin"), QByteArray(size, '\x00'));
    ui.dialogScript = AreaAnswer(true, true);
    LoadFile(*window, ui, Path("data.bin"));
    // The placement address must be 0xEC00 in both rows, whether the data fitted or not.
    QCOMPARE(window->Buffers().Placement().address, 0xEC00u);
    if (fits) {
      QCOMPARE(Buffer(*window).size(), qsizetype{65536});
      QCOMPARE(LastLogLine(*window).left(23), QStringLiteral("001 - Load File =>Pass "));
    } else {
      // A refused load leaves the 4-byte image and the shown path from the earlier load untouched.
      QCOMPARE(Buffer(*window), QByteArray(4, '\x5A'));
      QVERIFY(LastLogLine(*window).startsWith("001 - Load File =>File is too large !   ["));
      QCOMPARE(Find<QLineEdit>(*window, ids::kFilePathText)->text(),
               QDir::toNativeSeparators(Path("base.bin")));
    }
  }

  // high.bin goes to address 0x10 in an empty buffer, then low.bin is merged at 0. Bytes 0 to 7
  // hold 0x01, bytes 8 to 15 are filled with 0xFF, and bytes 16 and 17 hold 0x02, giving 18 bytes.
  // Two files in the buffer show "Mixed file" as the path, while the record takes the last file's
  // name.
  void mergeShowsMixedFile() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    WriteFile(Path("low.bin"), QByteArray(8, '\x01'));
    WriteFile(Path("high.bin"), QByteArray(2, '\x02'));
    ui.dialogScript = AreaAnswer(true, false, QStringLiteral("10"));
    LoadFile(*window, ui, Path("high.bin"));
    // A merge into an empty buffer still shows the path.
    QCOMPARE(Find<QLineEdit>(*window, ids::kFilePathText)->text(),
             QDir::toNativeSeparators(Path("high.bin")));
    ui.dialogScript = AreaAnswer(false, false);
    LoadFile(*window, ui, Path("low.bin"));
    QCOMPARE(Find<QLineEdit>(*window, ids::kFilePathText)->text(), QStringLiteral("Mixed file"));
    QByteArray expected(18, '\xFF');
    expected.replace(0, 8, QByteArray(8, '\x01'));
    expected.replace(16, 2, QByteArray(2, '\x02'));
    QCOMPARE(Buffer(*window), expected);
    QCOMPARE(QString::fromUtf8(window->Record().ImageName), QStringLiteral("low.bin"));
  }

  // Language=1 is written first, so the area dialog appears in the second language. Each opening
  // must show the defaults: code area checked, clear checked, address 0000EC00 disabled. Choosing
  // the data area enables the address field.
  void areaDialogOpensWithDefaultsEachTime() {
    WriteFile(Path("Setting.ini"), "[Setting]\nLanguage=1\n");
    ScriptedUiServices ui;
    auto window = Open(ui);
    WriteFile(Path("x.bin"), QByteArray(1, '\x01'));
    int opened = 0;
    ui.dialogScript = [&](QDialog& dialog) {
      ++opened;
      QCOMPARE(dialog.windowTitle(), QStringLiteral("选择插入区域"));
      auto* code = Find<QRadioButton>(dialog, ids::kAreaCode);
      auto* edit = Find<QLineEdit>(dialog, ids::kAreaAddress);
      QCOMPARE(code->text(), QStringLiteral("AP (程序)"));
      QVERIFY(code->isChecked());
      QVERIFY(Find<QCheckBox>(dialog, ids::kAreaClear)->isChecked());
      QCOMPARE(edit->text(), QStringLiteral("0000EC00"));
      QVERIFY(!edit->isEnabled());
      Find<QRadioButton>(dialog, ids::kAreaData)->setChecked(true);
      QVERIFY(edit->isEnabled());
      edit->clear();
      // The address field keeps only hex digits and uppercases them, so "fz0-0" becomes "F00". One
      // byte placed at 0xF00 then gives a buffer of 0xF01 bytes.
      QTest::keyClicks(edit, "fz0-0");
      QCOMPARE(edit->text(), QStringLiteral("F00"));
      dialog.accept();
    };
    LoadFile(*window, ui, Path("x.bin"));
    QCOMPARE(window->Buffers().Placement().address, 0xF00u);
    LoadFile(*window, ui, Path("x.bin"));  // the second opening starts from the defaults again
    QCOMPARE(opened, 2);
    QCOMPARE(Buffer(*window).size(), qsizetype{0xF01});
  }

  // Each failure gets its own numbered log line and leaves the buffer, path and size from
  // keep.bin. The failures are a missing file, a directory, an address beyond the flash, a binary
  // over 65536 bytes, a bad hex checksum and a cancelled area dialog.
  void failedLoadsLeaveBufferAlone() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    WriteFile(Path("keep.bin"), QByteArray(3, '\x07'));
    ui.dialogScript = AreaAnswer(false, true);
    LoadFile(*window, ui, Path("keep.bin"));
    const QString path = Find<QLineEdit>(*window, ids::kFilePathText)->text();

    LoadFile(*window, ui, Path("missing.bin"));
    QVERIFY(LastLogLine(*window).startsWith("001 - Load File =>Open file error   ["));
    LoadFile(*window, ui, dir_.path());
    QVERIFY(LastLogLine(*window).startsWith("002 - Load File =>Open file error   ["));
    // ":0400000400100000E8" names 0x00100000, far beyond a 64 KB flash.
    WriteFile(Path("far.hex"), ":020000040010EA\n:0100000000FF\n:00000001FF\n");
    LoadFile(*window, ui, Path("far.hex"));
    QVERIFY(LastLogLine(*window).startsWith("003 - Load File =>File is too large !   ["));
    WriteFile(Path("big.bin"), QByteArray(65537, '\x00'));
    LoadFile(*window, ui, Path("big.bin"));
    QVERIFY(LastLogLine(*window).startsWith("004 - Load File =>File is too large !   ["));
    // No line reads as a record: the first one's sum is off by one, so reading stops there.
    WriteFile(Path("broken.hex"), ":0100000000FE\n:00000001FF\n");
    LoadFile(*window, ui, Path("broken.hex"));
    QVERIFY2(LastLogLine(*window).startsWith("005 - Load File =>Fail (line 1: bad checksum"),
             qPrintable(LastLogLine(*window)));
    // With no dialog script the area dialog ends without acceptance, which the window logs as
    // Cancel.
    ui.dialogScript = nullptr;
    LoadFile(*window, ui, Path("keep.bin"));
    QVERIFY(LastLogLine(*window).startsWith("006 - Load File =>Cancel   ["));
    // A cancelled file dialog writes no line at all, so the counter must stay where it was.
    const int before = window->LogCounter();
    Find<QPushButton>(*window, ids::kLoadFile)->click();  // the file dialog is cancelled
    QCOMPARE(window->LogCounter(), before);

    QCOMPARE(Buffer(*window), QByteArray(3, '\x07'));
    QCOMPARE(Find<QLineEdit>(*window, ids::kFilePathText)->text(), path);
    QCOMPARE(Find<QLineEdit>(*window, ids::kFileSizeText)->text(), QStringLiteral("3"));
  }

  // The path contains spaces and non-ASCII characters, and the name is kept in ImageName as UTF-8.
  // The checksum of the bytes 1, 2 and 3 is 6, shown as "0006".
  void nonAsciiPathLoadsAndSaves() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    const QString in = Path(QStringLiteral("代码 映像.bin"));
    WriteFile(in, QByteArray("\x01\x02\x03", 3));
    ui.dialogScript = AreaAnswer(false, true);
    LoadFile(*window, ui, in);
    QCOMPARE(Find<QLineEdit>(*window, ids::kCheckSumText)->text(), QStringLiteral("0006"));
    QCOMPARE(QString::fromUtf8(window->Record().ImageName), QStringLiteral("代码 映像.bin"));

    const QString out = Path(QStringLiteral("保存.hex"));
    // Each save-dialog answer is queued before the click that asks for it; saveFilters records the
    // filter string offered.
    ui.saveAnswers.push_back(out);
    Find<QPushButton>(*window, ids::kSaveBuffer)->click();
    // A ".hex" name is Intel HEX under either filter, so that Load File takes it back.
    QCOMPARE(ReadFile(out), QByteArray(":03000000010203F7\r\n:00000001FF\r\n"));
    // Binary stays the first filter, so the one a dialog starts with.
    QCOMPARE(ui.saveFilters.last().section(QStringLiteral(";;"), 0, 0),
             QStringLiteral("Inter Hex/Binary (*.hex *.bin)"));
    QVERIFY(LastLogLine(*window).startsWith("001 - Save Buffer =>Pass   ["));

    ui.saveAnswers.push_back(dir_.path());  // a folder cannot be written as a file
    Find<QPushButton>(*window, ids::kSaveBuffer)->click();
    QVERIFY(LastLogLine(*window).startsWith("002 - Save Buffer =>Save file error   ["));
  }

  // The group-0 edit keeps only hex digits, uppercased, five at most. From "1g-a B2c9", the kept
  // 1, a, B, 2 and c fill the five places, so the 9 is dropped.
  void groupZeroEditTakesFiveHexDigits() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    auto* edit = Find<QLineEdit>(*window, ids::kGroup0Set);
    edit->clear();
    QTest::keyClicks(edit, "1g-a B2c9");
    QCOMPARE(edit->text(), QStringLiteral("1AB2C"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("1AB2"));
    // The window is shown and exposed so that Return arrives as a real key event. It must neither
    // open a file dialog nor close the window.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClick(edit, Qt::Key_Return);  // starts no operation button
    QVERIFY(ui.openFilters.isEmpty());
    QVERIFY(window->isVisible());
  }

  // With MemoryCatalogue, the ISP list offers 0 to 8 k, which is 9 entries. Moving ISP back to 0
  // widens the IAP list to 9 entries and keeps its index at 6.
  void memoryGroupsAndLinkedBit() {
    ScriptedUiServices ui;
    auto window = Open(ui, &MemoryCatalogue);
    auto* isp = Find<QComboBox>(*window, ids::kGroupCombo + 1);
    auto* iap = Find<QComboBox>(*window, ids::kGroupCombo + 2);
    auto* level = Find<QComboBox>(*window, ids::kGroupCombo + 3);
    QCOMPARE(isp->count(), 9);
    QCOMPARE(isp->itemText(8), QStringLiteral("8 k"));
    // The ISP choice of 2 KB leaves 0 .. 6 KB for IAP; its default 7 is lowered to 6.
    QCOMPARE(iap->count(), 7);
    QCOMPARE(iap->currentIndex(), 6);
    const WriterContext& record = window->Record();
    QCOMPARE(record.GroupValue[1], 2u);
    QCOMPARE(record.GroupValue[2], 6u);
    QCOMPARE(record.GroupValue[3], 1u);
    QCOMPARE(level->currentText(), QStringLiteral("Mid"));

    isp->setCurrentIndex(0);
    emit isp->activated(0);
    QCOMPARE(iap->count(), 9);
    QCOMPARE(iap->currentIndex(), 6);
    QCOMPARE(record.GroupValue[1], 0u);

    // Bit 0 starts set from its catalogue default of 1. Clearing it disables the ISP list and
    // setting it again re-enables the list.
    auto* box = Find<QCheckBox>(*window, ids::kBitSet);
    QCOMPARE(record.OptionBit[0], 1);
    QVERIFY(isp->isEnabled());
    box->click();
    QCOMPARE(record.OptionBit[0], 0);
    QVERIFY(!isp->isEnabled());
    box->click();
    QVERIFY(isp->isEnabled());

    // A read-back copy with changed values is shown in kNow mode. Value 3 reads "3 k" and Level
    // value 2 reads "High", and the Now bit follows the copy.
    WriterContext readBack = record;
    readBack.GroupValue[1] = 3;
    readBack.GroupValue[3] = 2;
    readBack.OptionBit[0] = 0;
    window->Options().Show(readBack, tolvarex::app::OptionMode::kNow);
    QCOMPARE(Find<QLineEdit>(*window, ids::kGroupNowText + 1)->text(), QStringLiteral("3 k"));
    QCOMPARE(Find<QLineEdit>(*window, ids::kGroupNowText + 3)->text(), QStringLiteral("High"));
    QVERIFY(!Find<QCheckBox>(*window, ids::kBitNow)->isChecked());
    QVERIFY(Find<QCheckBox>(*window, ids::kBitSet)->isChecked());  // "Now" leaves the "Set" row
  }

  // ApplyProjectRecord selects the record's part in the list without resetting the record to that
  // part's defaults. Every value written here, and the Status pointer, must survive the call.
  void projectRecordSwitchesPartAndKeepsValues() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    WriterContext& record = window->Record();
    record.PartIndex = 2;
    record.GroupValue[0] = 0x12345;
    record.OptionBit[1] = 1;
    record.OptionBit[3] = 1;
    record.AutoSteps = 0x07;
    record.SerialNumber = 77;
    std::strcpy(record.ImageName, "image.bin");
    const WriterContext loaded = record;

    window->ApplyProjectRecord();
    QCOMPARE(Find<QComboBox>(*window, ids::kPartList)->currentText(),
             QStringLiteral("TQ47R210B4D2"));
    QCOMPARE(record.PartIndex, 2);
    QCOMPARE(record.GroupValue[0], 0x12345u);
    QCOMPARE(record.OptionBit[1], 1);
    QCOMPARE(record.OptionBit[3], 1);
    QCOMPARE(int(record.AutoSteps), 0x07);
    QCOMPARE(record.SerialNumber, 77u);
    QCOMPARE(QString::fromUtf8(record.ImageName), QStringLiteral("image.bin"));
    QCOMPARE(record.Status, loaded.Status);
  }

  // The project is written through the library's SaveAVJ with the target path queued as the save
  // answer, then loaded back through Load File. Loading sets the part, buffer, path from
  // ImageName, group-0 edit and bit, and runs no area dialog.
  void projectFileLoadsThroughLibrary() {
    ScriptedUiServices ui;
    auto window = Open(ui);
    // image and cell are locals; the project copy points at them only for the SaveAVJ call.
    uint8_t image[5] = {1, 2, 3, 4, 5};
    uint16_t cell = 0;
    WriterContext project = window->Record();
    // Parts 1 to 3 share one part code in a project file; part 1 is what comes back.
    project.PartIndex = 1;
    project.GroupValue[0] = 0xABCDE;
    project.OptionBit[2] = 1;
    project.ImageData = image;
    project.ImageLength = sizeof image;
    project.Status = &cell;
    std::strcpy(project.ImageName, "app.bin");
    ui.saveAnswers.push_back(Path("project.avj"));
    QCOMPARE(SaveAVJ(&project), int32_t{TVX_RESULT_SUCCESS});

    LoadFile(*window, ui, Path("project.avj"));
    QCOMPARE(ui.dialogsRun, 0);  // no area dialog for a project
    QCOMPARE(window->Record().PartIndex, 1);
    QCOMPARE(Find<QComboBox>(*window, ids::kPartList)->currentText(),
             QStringLiteral("TQ47R210A4E2"));
    QCOMPARE(Buffer(*window), QByteArray("\x01\x02\x03\x04\x05", 5));
    QCOMPARE(Find<QLineEdit>(*window, ids::kFilePathText)->text(), QStringLiteral("app.bin"));
    QCOMPARE(Find<QLineEdit>(*window, ids::kGroup0Set)->text(), QStringLiteral("ABCDE"));
    QVERIFY(Find<QCheckBox>(*window, ids::kBitSet + 2)->isChecked());
    QVERIFY(Find<QPushButton>(*window, ids::kProgram)->isEnabled());
    QVERIFY(LastLogLine(*window).contains("Pass   ["));

    // Ten zero bytes do not load as a project. The failed load must change neither the part nor
    // the buffer from the good project.
    WriteFile(Path("broken.avj"), QByteArray(10, '\x00'));
    const int32_t partBefore = window->Record().PartIndex;
    LoadFile(*window, ui, Path("broken.avj"));
    QVERIFY(!LastLogLine(*window).contains("Pass"));
    QCOMPARE(window->Record().PartIndex, partBefore);
    QCOMPARE(Buffer(*window), QByteArray("\x01\x02\x03\x04\x05", 5));
  }

  // Writes one screenshot per language into the folder given by TOLVAREX_SCREENSHOT_DIR at build
  // time. The window is shown and exposed first so grab renders the real layout, and the image
  // must match the window size.
  void screenshots() {
    const QString folder = QStringLiteral(TOLVAREX_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(folder));
    ScriptedUiServices ui;
    auto window = Open(ui);
    WriteFile(Path("shot.hex"), ":10000000000102030405060708090A0B0C0D0E0F78\n:00000001FF\n");
    ui.dialogScript = AreaAnswer(false, true);
    LoadFile(*window, ui, Path("shot.hex"));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (const auto& [command, name] : {std::pair{ids::kEnglishCommand, "main_window_en.png"},
                                        std::pair{ids::kChineseCommand, "main_window_zh.png"}}) {
      window->findChild<QAction*>(Id(command))->trigger();
      const QImage shot = window->grab().toImage();
      QCOMPARE(shot.size(), window->size());
      QVERIFY(shot.save(folder + "/" + name));
    }
  }

  // The part and its off-line settings come back at the next start. The start itself saves
  // nothing; a later switch of part saves the new part with its defaults.
  void partAndOffLineSettingsSurviveARestart() {
    // The first run chooses part 2, loads an image so the off-line button has a buffer to work
    // with, and types off-line values.
    ScriptedUiServices ui;
    WriteFile(Path("image.bin"), QByteArray(64, '\x11'));
    {
      auto window = Open(ui);
      QVERIFY(!QFile::exists(UserSettings()));
      ChoosePart(*window, 2);
      ui.dialogScript = AreaAnswer(false, true);
      LoadFile(*window, ui, Path("image.bin"));
      ui.dialogScript = [](QDialog& dialog) {
        Find<QLineEdit>(dialog, ids::kMaxCounter)->setText(QStringLiteral("1234"));
        Find<QCheckBox>(dialog, ids::kSerialEnable)->click();
        Find<QLineEdit>(dialog, ids::kSerialString)->setText(QStringLiteral("SN"));
        Find<QLineEdit>(dialog, ids::kSerialNumber)->setText(QStringLiteral("00000ABC"));
        Find<QLineEdit>(dialog, ids::kSerialStart)->setText(QStringLiteral("00000100"));
        dialog.reject();  // the typed values stay in the record whichever way it ends
      };
      Find<QPushButton>(*window, ids::kOffLine)->click();
    }
    // The serial string is a 12-byte field: "SN" followed by ten 0xFF bytes. The number and start
    // are read as hex, so "00000ABC" gives 0xABC and "00000100" gives 0x100.
    const auto expectRestored = [](const CTolvarex_APDlg& window) {
      QCOMPARE(Find<QComboBox>(window, ids::kPartList)->currentText(), kPartNames[2]);
      const WriterContext& record = window.Record();
      QCOMPARE(record.PartIndex, 2);
      QCOMPARE(record.MaxCounter, 1234);
      QCOMPARE(record.SerialFlags, 1);
      QCOMPARE(QByteArray(reinterpret_cast<const char*>(record.SerialString), 12),
               QByteArray("SN") + QByteArray(10, '\xFF'));
      QCOMPARE(record.SerialNumber, 0xABCu);
      QCOMPARE(record.SerialAddress, 0x100u);
    };
    {
      auto window = Open(ui);
      expectRestored(*window);
    }
    {
      auto window = Open(ui);
      expectRestored(*window);  // a start without a change saved nothing else
      // Switching to part 1 in the third run saves that part with its defaults. The last start
      // therefore sees MaxCounter 0 and SerialFlags 0 instead of the earlier values.
      ChoosePart(*window, 1);
    }
    auto window = Open(ui);
    QCOMPARE(window->Record().PartIndex, 1);
    QCOMPARE(window->Record().MaxCounter, 0);
    QCOMPARE(window->Record().SerialFlags, 0);
  }

  // Saved settings the part cannot take are corrected as the off-line dialog would; a part
  // the catalogue no longer has leaves the first part and its defaults.
  void savedSettingsAreCheckedAgainstThePart() {
    // MaxCounter 70000 is lowered to 65535. SerialAddress 0x1FFF0 lies beyond this part's flash
    // and is replaced by FlashSize - 16. SerialFlags 3 is kept as written.
    WriteFile(Path("Setting.ini"),
              "[Setting]\r\nPart=TQ47R210A4E2\r\nMaxCounter=70000\r\nSerialFlags=3\r\n"
              "SerialAddress=0001FFF0\r\nSerialString=53\r\n");
    ScriptedUiServices ui;
    {
      auto window = Open(ui);
      const WriterContext& record = window->Record();
      QCOMPARE(record.PartIndex, 1);
      QCOMPARE(record.MaxCounter, 65535);
      QCOMPARE(record.SerialFlags, 3);
      QCOMPARE(record.SerialAddress, window->PartRow(1)->FlashSize - 16);
      QCOMPARE(record.SerialString[0], 0xFF);  // not 24 digits: not taken
    }
    // An unknown part name falls back to part 0 with its defaults, so the MaxCounter of 5 in the
    // same file is not applied.
    WriteFile(Path("Setting.ini"), "[Setting]\r\nPart=NO-SUCH-PART\r\nMaxCounter=5\r\n");
    auto window = Open(ui);
    QCOMPARE(window->Record().PartIndex, 0);
    QCOMPARE(window->Record().MaxCounter, 0);
  }

  // "CodePage" decides how the serial text is stored; one this system does not convert is
  // said in the log, and 936 is used.
  void codePageSetting_data() {
    // Data rows: both an absent and an unknown setting store the serial text in CP936 as the two
    // bytes of gbk. CP1252 stores one byte. Only the unknown value writes a log line, and it is
    // the only line in the log.
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("codePage");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("refused");
    const QByteArray gbk("\xA8\xA6");
    QTest::newRow("absent") << QByteArray() << "CP936" << gbk << false;
    QTest::newRow("1252") << QByteArray("[Setting]\r\nCodePage=1252\r\n") << "CP1252"
                          << QByteArray("\xE9") << false;
    QTest::newRow("unknown") << QByteArray("[Setting]\r\nCodePage=klingon\r\n") << "CP936" << gbk
                             << true;
  }
  void codePageSetting() {
    QFETCH(QByteArray, settings);
    QFETCH(QString, codePage);
    QFETCH(QByteArray, stored);
    QFETCH(bool, refused);
    if (!settings.isEmpty()) WriteFile(Path("Setting.ini"), settings);
    ScriptedUiServices ui;
    auto window = Open(ui);
    // AnsiCodePage reports the page as "CP" followed by its number.
    QCOMPARE(QString::fromStdString(window->AnsiCodePage()), codePage);
    QCOMPARE(LastLogLine(*window),
             refused ? QStringLiteral("Setting.ini: CodePage=klingon is not a code page this "
                                      "system converts; CP936 is used")
                     : QString());
    WriteFile(Path("image.bin"), QByteArray(64, '\x11'));
    ui.dialogScript = AreaAnswer(false, true);
    LoadFile(*window, ui, Path("image.bin"));
    ui.dialogScript = [](QDialog& dialog) {
      Find<QCheckBox>(dialog, ids::kSerialEnable)->click();
      Find<QLineEdit>(dialog, ids::kSerialString)->setText(QStringLiteral("é"));
      dialog.reject();
    };
    Find<QPushButton>(*window, ids::kOffLine)->click();
    const auto* text = reinterpret_cast<const char*>(window->Record().SerialString);
    QCOMPARE(QByteArray(text, static_cast<qsizetype>(stored.size())), stored);
    // The byte right after the stored text must still be 0xFF, so the text takes exactly
    // stored.size() bytes and the rest of the field stays filled.
    QCOMPARE(static_cast<uint8_t>(text[stored.size()]), 0xFF);
  }

  // A "Set" field without a value stops Save AVJ before the library and names the field: the
  // group-0 edit emptied, or a shown list with nothing chosen.
  void fieldWithoutValueStopsSaveAvj_data() {
    // Data rows: the default catalogue has its group-0 edit emptied. MemoryCatalogue has its Level
    // list set to index -1, which leaves the list shown but with nothing chosen.
    QTest::addColumn<bool>("memoryCatalogue");
    QTest::addColumn<QString>("field");
    QTest::newRow("group 0 empty") << false << QStringLiteral("IWDG_CNT");
    QTest::newRow("list without choice") << true << QStringLiteral("Level");
  }
  void fieldWithoutValueStopsSaveAvj() {
    QFETCH(bool, memoryCatalogue);
    QFETCH(QString, field);
    ScriptedUiServices ui;
    auto window = memoryCatalogue ? Open(ui, &MemoryCatalogue) : Open(ui);
    WriteFile(Path("image.bin"), QByteArray(64, '\x11'));
    ui.dialogScript = AreaAnswer(false, true);
    LoadFile(*window, ui, Path("image.bin"));
    if (memoryCatalogue) {
      Find<QComboBox>(*window, ids::kGroupCombo + 3)->setCurrentIndex(-1);
    } else {
      Find<QLineEdit>(*window, ids::kGroup0Set)->clear();
    }
    // The save path is queued as if the dialog had answered, so the check that no file exists
    // shows the save stopped before writing. The log line names the field by its catalogue title.
    ui.saveAnswers = {Path("stopped.avj")};
    Find<QPushButton>(*window, ids::kSaveAvj)->click();
    QVERIFY(!QFile::exists(Path("stopped.avj")));
    QVERIFY2(
        LastLogLine(*window).startsWith("001 - Save AVJ =>" + field +
                                        " has no valid value (empty or out of range); stopped   ["),
        qPrintable(LastLogLine(*window)));
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
