// Save AVJ, the request form it offers, project loads that fail part-way and Insert ISP-code,
// all driven through the main window's buttons.
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <functional>
#include <memory>

#include "avj_view_dlg.h"
#include "buffer_commands.h"
#include "form_printing.h"
#include "generate_form_dlg.h"
#include "insert_isp_dlg.h"
#include "link/protocol.h"
#include "part_catalogue.h"
#include "virtual_writer_link.h"
#include "window_driver.h"
#include "window_on_virtual_writer.h"

using tolvarex::app::CAVJViewDlg;
using tolvarex::app::CGenerateFormDlg;
using tolvarex::app::CInsertISPDlg;
using tolvarex::app::FormOutput;

namespace {

// Reads the window's whole log and turns each timing stamp such as [12.345"] into [T"], so lines
// compare equal from run to run. It splits on CRLF, drops empty pieces and returns the fromEnd-th
// line from the end (1 is the last, 2 the one before). It gives an empty string when the log has
// fewer lines.
QString LastLine(const CTolvarex_APDlg& window, int fromEnd = 1) {
  QString log = QString::fromStdString(window.LogText());
  log.replace(QRegularExpression(QStringLiteral("\\[\\d+\\.\\d{3}\"\\]")), QStringLiteral("[T\"]"));
  const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  return lines.size() >= fromEnd ? lines[lines.size() - fromEnd] : QString();
}

// Byte i is i*7+seed, cut to 8 bits. For example, Pattern(3, 3) is 3, 10, 17, so images made with
// different sizes or seeds differ and a wrong buffer shows up in a compare.
QByteArray Pattern(int size, int seed) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + seed);
  return bytes;
}

// Adds the bytes as unsigned values and wraps modulo 65536. For example, 0xFF and 0x02 give
// 0x0101. The same sum is used for the footer checksum and for the checksum field the window
// shows.
uint16_t Sum16(const QByteArray& bytes) {
  uint16_t sum = 0;
  for (char c : bytes) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(c));
  return sum;
}

// Offset of the footer in a project file and its length.
std::pair<qsizetype, qsizetype> Footer(const QByteArray& file) {
  // The footer length is a big-endian 16-bit value in the last two bytes, and the footer ends the
  // file. For example, trailing bytes 0x01 0x2C give 300, so the footer starts at size-300. The
  // file needs at least two bytes.
  const qsizetype length = (static_cast<uint8_t>(file[file.size() - 2]) << 8) |
                           static_cast<uint8_t>(file[file.size() - 1]);
  return {file.size() - length, length};
}

// Writes the footer checksum that matches the footer as it stands.
void FixFooterChecksum(QByteArray& file) {
  // The checksum sits big-endian at footer bytes length-4 and length-3 and counts itself as zero.
  // Both bytes are cleared before summing from the footer start to the end of the file; without
  // that, the old sum would be added into the new one.
  const auto [start, length] = Footer(file);
  file[start + length - 4] = 0;
  file[start + length - 3] = 0;
  const uint16_t sum = Sum16(file.mid(start));
  file[start + length - 4] = static_cast<char>(sum >> 8);
  file[start + length - 3] = static_cast<char>(sum & 0xFF);
}

// Byte offset, inside the file, of a footer field given past the image name.
qsizetype AfterName(const QByteArray& file, qsizetype offset) {
  // Footer byte 16 is added to the offset, so fields placed after the image name move with the
  // name's length. For example, a name length byte of 9 and offset 29 give start+38.
  const qsizetype start = Footer(file).first;
  return start + offset + static_cast<uint8_t>(file[start + 16]);
}

// Print services that always choose PDF output and report the print dialog as not run. With these,
// the form's Print writes a file and no dialog waits for an operator.
class PdfPrint final : public tolvarex::app::FormPrintServices {
 public:
  FormOutput ChooseOutput(QWidget*, int32_t) override { return FormOutput::kPdf; }
  bool RunPrintDialog(QWidget*, QPrinter&) override { return false; }
};

}  // namespace

// W(), Click, LoadImage, Path, dir_, ui_ and Writer() come from the WindowOnVirtualWriter base.
// ui_ holds the queued answers for file dialogs and a script run on each modal dialog.
class ProjectCommandsTest : public QObject, protected WindowOnVirtualWriter {
  Q_OBJECT

 private:
  // Kept as a member because init hands it to the window's buffer commands by reference, so it
  // must outlive every window a test opens.
  PdfPrint print_;
  QString Shown(int id) { return Find<QLineEdit>(W(), id)->text(); }
  QString PartShown() { return Find<QComboBox>(W(), ids::kPartList)->currentText(); }

  // Picks a catalogue row the way the operator does: its series, then its name.
  void SelectRow(int32_t row) {
    // The loop below takes the lowest set bit of SeriesMask as the row's series. For example, a
    // mask of 0b0100 gives series 2, whose name is then matched by prefix in the series list.
    const BodyInfo* info = W().PartRow(row);
    QVERIFY(info != nullptr);
    int series = 0;
    while (((info->SeriesMask >> series) & 1u) == 0) ++series;
    auto* seriesList = Find<QComboBox>(W(), ids::kSeriesList);
    seriesList->setCurrentIndex(seriesList->findText(
        tolvarex::app::PartCatalogue::SeriesName(series), Qt::MatchStartsWith));
    // Refills the part list for the newly chosen series, so the name lookup below searches that
    // series' parts.
    W().FillPartList();
    auto* parts = Find<QComboBox>(W(), ids::kPartList);
    parts->setCurrentIndex(parts->findText(QString::fromUtf8(info->Name)));
    W().SelectPart();
    // The event loop's turn after the operator's pick, where the panel's handlers run.
    QCoreApplication::sendPostedEvents();
    // Checks that the pick reached the record, not just the combo box, so rows whose names match
    // in the wrong series would fail here.
    QCOMPARE(W().Record().PartIndex, row);
  }

  // Save AVJ with the form question cancelled; the file the library wrote.
  QByteArray SaveProject(const QString& path) {
    // The save dialog answers with this path. ReadFile then gives an empty array when the save
    // wrote nothing, and callers check for that.
    ui_.saveAnswers = {path};
    Click(ids::kSaveAvj);
    return ReadFile(path);
  }

 private slots:
  // Every test case works inside one scratch folder that Path and dir_ point at.
  void initTestCase() { QVERIFY(EnterScratchFolder()); }
  void cleanupTestCase() { LeaveScratchFolder(); }

  void init() {
    // Each test gets a new window. Print services are set after it opens because they belong to
    // that window's buffer commands.
    OpenWindow();
    W().Buffers().SetFormPrintServices(print_);
  }
  void cleanup() { CloseWindow(); }

  void saveThenLoadRestoresTheWindow() {
    SelectRow(0);
    const QString partName = PartShown();
    LoadImage(Pattern(700, 3));
    // Bit 2 is changed away from the part's default, so the reload must restore an option and not
    // just the part's defaults.
    Find<QCheckBox>(W(), ids::kBitSet + 2)->click();
    // Size and checksum text are kept so the reload can be checked against what the screen showed
    // before the save.
    const QString size = Shown(ids::kFileSizeText), sum = Shown(ids::kCheckSumText);

    const QByteArray file = SaveProject(Path("round.avj"));
    QCOMPARE(ui_.saveFilters.last(), QStringLiteral("Ardvelt Project File (*.avj)"));
    QCOMPARE(LastLine(W()), QStringLiteral("001 - Save AVJ =>Pass   [T\"]"));
    // The project begins with the raw image bytes, and the footer follows them.
    QCOMPARE(file.left(700), Pattern(700, 3));
    // Nothing on screen changed; the record names the file and holds no block.
    QCOMPARE(Shown(ids::kFilePathText), QDir::toNativeSeparators(Path("image.bin")));
    QCOMPARE(QString::fromUtf8(W().Record().ProjectPath), QStringLiteral("round.avj"));
    QVERIFY(W().Record().ImageData == nullptr);

    // A different row, image and name, with bit 2 cleared, so every value the load restores
    // differs from what is shown.
    SelectRow(2);
    LoadImage(Pattern(40, 9), "other.bin");
    QVERIFY(!Find<QCheckBox>(W(), ids::kBitSet + 2)->isChecked());
    LoadFile(W(), ui_, Path("round.avj"));
    QVERIFY(LastLine(W()).endsWith(QStringLiteral("Load File =>Pass   [T\"]")));
    QCOMPARE(W().Record().PartIndex, 0);
    QCOMPARE(PartShown(), partName);
    QVERIFY(Find<QCheckBox>(W(), ids::kBitSet + 2)->isChecked());
    QCOMPARE(Buffer(W()), Pattern(700, 3));
    // After the load the path field shows the image name stored in the project, without the folder
    // that was shown when the image was first loaded.
    QCOMPARE(Shown(ids::kFilePathText), QStringLiteral("image.bin"));
    QCOMPARE(Shown(ids::kFileSizeText), size);
    QCOMPARE(Shown(ids::kCheckSumText), sum);
  }

  // Rows 1 to 3 share one part code; a project names the code, so row 1 comes back.
  void sharedPartCodeComesBackAsTheFirstRow_data() {
    // Rows 2 and 3 are saved; both must come back as row 1.
    QTest::addColumn<int>("row");
    QTest::newRow("row 2") << 2;
    QTest::newRow("row 3") << 3;
  }
  void sharedPartCodeComesBackAsTheFirstRow() {
    QFETCH(int, row);
    SelectRow(row);
    LoadImage(Pattern(64, row));
    QVERIFY(!SaveProject(Path("shared.avj")).isEmpty());
    LoadFile(W(), ui_, Path("shared.avj"));
    // The project stores only the part code, so the load settles on the first row that has that
    // code.
    QCOMPARE(W().Record().PartIndex, 1);
    QCOMPARE(PartShown(), QString::fromUtf8(W().PartRow(1)->Name));
    QCOMPARE(Buffer(W()), Pattern(64, row));
  }

  void projectOfAnotherPartComesBackExactlyAsSaved_data() {
    QTest::addColumn<int>("savedRow");
    QTest::addColumn<int>("shownRow");
    // Each row is saved with one part and loaded while the other is shown, so the part really
    // switches during the load.
    QTest::newRow("saved on the second part, first shown") << 1 << 0;
    QTest::newRow("saved on the first part, second shown") << 0 << 1;
  }

  // The part switch queues the option panel's change handlers; once they have run, the record
  // must still hold the values the project was saved with, as Save AVJ and Off-Line Mode send
  // it from there. The switch empties the log; the load's own line stays whole.
  void projectOfAnotherPartComesBackExactlyAsSaved() {
    QFETCH(int, savedRow);
    QFETCH(int, shownRow);
    SelectRow(savedRow);
    LoadImage(Pattern(96, 5));
    // Group 0 is typed as hex: "12345" becomes 0x12345 once Write Options moves it into the
    // record.
    Find<QLineEdit>(W(), ids::kGroup0Set)->setText(QStringLiteral("12345"));
    Click(ids::kWriteOptions);
    QCOMPARE(W().Record().GroupValue[0], 0x12345u);
    QVERIFY(!SaveProject(Path("group0.avj")).isEmpty());

    SelectRow(shownRow);
    // The other part shows FFFFF here, so seeing 12345 later proves the load restored it.
    QCOMPARE(Shown(ids::kGroup0Set), QStringLiteral("FFFFF"));
    LoadFile(W(), ui_, Path("group0.avj"));
    QCoreApplication::sendPostedEvents();
    // The whole log is compared, not just its last line. A single line numbered 000 shows that the
    // part switch emptied the log and that no queued handler added a line or changed the values
    // afterwards.
    QCOMPARE(QString::fromStdString(W().LogText())
                 .replace(QRegularExpression(QStringLiteral("\\[\\d+\\.\\d{3}\"\\]")),
                          QStringLiteral("[T\"]")),
             QStringLiteral("000 - Load File =>Pass   [T\"]\r\n"));
    QCOMPARE(W().Record().PartIndex, savedRow);
    QCOMPARE(PartShown(), QString::fromUtf8(W().PartRow(savedRow)->Name));
    QCOMPARE(Shown(ids::kGroup0Set), QStringLiteral("12345"));
    QCOMPARE(W().Record().GroupValue[0], 0x12345u);
    QCOMPARE(Buffer(W()), Pattern(96, 5));
  }

  // Save AVJ saves what the screen shows: the typed 12345, not the 0ABC1 Write Options last
  // sent. An emptied field stops the save and writes no file.
  void saveAvjTakesTheTypedGroup0() {
    LoadImage(Pattern(96, 5));
    auto* group0 = Find<QLineEdit>(W(), ids::kGroup0Set);
    group0->setText(QStringLiteral("0ABC1"));
    Click(ids::kWriteOptions);
    group0->clear();
    // Typed key by key after clearing, so the field holds 12345 while the record still holds the
    // 0ABC1 that Write Options sent.
    QTest::keyClicks(group0, QStringLiteral("12345"));
    QVERIFY(!SaveProject(Path("typed.avj")).isEmpty());
    // A zeroed context given only a status cell and the project path. Whatever LoadAVJFooter puts
    // into GroupValue therefore comes from the file alone, not from the window.
    uint16_t cell = 0;
    WriterContext loaded{};
    loaded.Status = &cell;
    const QByteArray path = Path("typed.avj").toUtf8();
    // Copies the path with its terminating NUL (size+1); ProjectPath must have room for it.
    std::memcpy(loaded.ProjectPath, path.constData(), static_cast<size_t>(path.size()) + 1);
    QCOMPARE(LoadAVJFooter(&loaded), TVX_RESULT_SUCCESS);
    QCOMPARE(loaded.GroupValue[0], 0x12345u);

    group0->clear();
    // An empty field stops the save, so ReadFile finds nothing and the file is not created.
    QVERIFY(SaveProject(Path("empty.avj")).isEmpty());
    QVERIFY(!QFileInfo::exists(Path("empty.avj")));
    QCOMPARE(LastLine(W()),
             QStringLiteral("003 - Save AVJ =>IWDG_CNT has no valid value (empty or out of "
                            "range); stopped   [T\"]"));
  }

  // The format follows the name, as Load File reads it: buf.hex is Intel HEX even under the
  // first filter, and loads back; buf.bin stays binary under the Intel HEX filter.
  void saveBufferFormatFollowsTheName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("filter");
    QTest::addColumn<bool>("hex");
    // Each row gives a file name, the filter index in the save dialog, and whether the saved file
    // must be Intel HEX.
    QTest::newRow(".hex, default filter") << QStringLiteral("buf.hex") << 0 << true;
    QTest::newRow(".HEX, Intel HEX filter") << QStringLiteral("BUF2.HEX") << 1 << true;
    QTest::newRow(".bin, Intel HEX filter") << QStringLiteral("buf.bin") << 1 << false;
  }
  void saveBufferFormatFollowsTheName() {
    QFETCH(QString, name);
    QFETCH(int, filter);
    QFETCH(bool, hex);
    const QByteArray image = Pattern(300, 9);
    LoadImage(image);
    ui_.saveAnswers = {Path(name.toUtf8().constData())};
    // Picks entry number filter from the ;;-separated filter list as the filter the dialog
    // reports. For example, 1 gives the second entry.
    ui_.chosenFilterAnswers = {QString::fromLatin1(tolvarex::app::kSaveBufferFilters)
                                   .section(QStringLiteral(";;"), filter, filter)};
    Click(ids::kSaveBuffer);
    const QByteArray saved = ReadFile(Path(name.toUtf8().constData()));
    // Intel HEX records begin with ':'. A binary save must equal the image byte for byte.
    QCOMPARE(saved.startsWith(':'), hex);
    if (!hex) QCOMPARE(saved, image);
    // Scripts the dialog that Load File raises for this file, so the load runs unattended.
    ui_.dialogScript = AreaAnswer(false, true);
    LoadFile(W(), ui_, Path(name.toUtf8().constData()));
    // Numbered 002, after the image load (000) and the buffer save (001).
    QCOMPARE(LastLine(W()), QStringLiteral("002 - Load File =>Pass   [T\"]"));
    QCOMPARE(Buffer(W()), image);
  }

  void saveFailuresWriteNothing_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("withImage");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("empty buffer") << QStringLiteral("never.avj") << false
                                  << QStringLiteral("Buffer is empty");
    // An empty path stands for a cancelled save dialog.
    QTest::newRow("dialog cancelled") << QString() << true << QStringLiteral("Cancel");
    QTest::newRow("folder is a file")
        << QStringLiteral("plain.file/p.avj") << true << QStringLiteral("Open file error");
    QTest::newRow("read-only folder")
        << QStringLiteral("locked/p.avj") << true << QStringLiteral("Open file error");
  }
  void saveFailuresWriteNothing() {
    QFETCH(QString, target);
    QFETCH(bool, withImage);
    QFETCH(QString, outcome);
    // A plain file named like a folder, so a path below it cannot be opened for writing.
    WriteFile(Path("plain.file"), "x");
    QDir(dir_.path()).mkdir(QStringLiteral("locked"));
    // The folder stays readable and enterable but not writable by its owner.
    QVERIFY(QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::ExeOwner));
    QString path = target.isEmpty() ? QString() : dir_.filePath(target);
    if (target.startsWith(QStringLiteral("locked")) &&
        ::access(qPrintable(Path("locked")), W_OK) == 0) {
      // Root writes into a folder whatever its mode; /proc takes a new file from no one.
      path = QStringLiteral("/proc/p.avj");
    }
    if (withImage) LoadImage(Pattern(32, 1));
    ui_.saveAnswers = {path};
    // The dialog count and the list of .avj files are taken before the save, so any form offered
    // or file written afterwards is caught.
    const int dialogsBefore = ui_.dialogsRun;
    const auto projects = [this] {
      return QDir(dir_.path()).entryList({QStringLiteral("*.avj")}, QDir::Files);
    };
    const QStringList before = projects();
    // The button is disabled on an empty buffer; the handler still guards itself.
    if (withImage) {
      Click(ids::kSaveAvj);
    } else {
      QVERIFY(!Find<QPushButton>(W(), ids::kSaveAvj)->isEnabled());
      // A disabled button cannot be clicked, so the handler is called directly to reach its own
      // empty-buffer check.
      W().Buffers().OnSaveAvj();
    }
    // Write permission is given back so the scratch folder can be removed afterwards.
    QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Only the text after "=>" is compared, with the masked timing suffix.
    QCOMPARE(LastLine(W()).section(QStringLiteral("=>"), 1), outcome + QStringLiteral("   [T\"]"));
    QVERIFY(LastLine(W()).contains(QStringLiteral(" - Save AVJ =>")));
    QCOMPARE(ui_.dialogsRun, dialogsBefore);  // no form offered
    QVERIFY(W().Record().ImageData == nullptr);
    QCOMPARE(projects(), before);
    if (!path.isEmpty()) QVERIFY(!QFile::exists(path));
  }

  void formOfferedAfterTheSave() {
    LoadImage(Pattern(256, 5), "blinky.bin");
    QStringList seen;
    bool answerOk = false;
    // The question dialog is rejected while answerOk is false. Once it is true, it gets a part
    // number and recipient and is accepted with OnOK. The view dialog presses Print and is
    // accepted. Any other dialog is rejected.
    ui_.dialogScript = [&](QDialog& dialog) {
      if (auto* question = qobject_cast<CGenerateFormDlg*>(&dialog)) {
        seen << QStringLiteral("question");
        if (!answerOk) return dialog.reject();
        Find<QLineEdit>(dialog, CGenerateFormDlg::kPartNoEdit)->setText(QStringLiteral("PN-77"));
        Find<QLineEdit>(dialog, CGenerateFormDlg::kToEdit)->setText(QStringLiteral("Sales"));
        question->OnOK();
      } else if (qobject_cast<CAVJViewDlg*>(&dialog) != nullptr) {
        seen << QStringLiteral("view");
        Find<QPushButton>(dialog, CAVJViewDlg::kPrintButton)->click();
        dialog.accept();
      } else {
        dialog.reject();
      }
    };

    // Cancel: no view, the save stands and passes.
    ui_.saveAnswers = {Path("first.avj")};
    Click(ids::kSaveAvj);
    QCOMPARE(seen, QStringList{QStringLiteral("question")});
    QCOMPARE(LastLine(W()), QStringLiteral("001 - Save AVJ =>Pass   [T\"]"));
    QVERIFY(QFile::exists(Path("first.avj")));

    // OK: the view, its Print into a PDF that shows the record as the save left it.
    seen.clear();
    answerOk = true;
    // The PDF goes to the screenshot folder, which is created if missing, and any older copy is
    // removed so the exists check means this run wrote it.
    const QString pdf = QDir(QStringLiteral(TOLVAREX_SCREENSHOT_DIR))
                            .filePath(QStringLiteral("project_request_form.pdf"));
    QDir().mkpath(QStringLiteral(TOLVAREX_SCREENSHOT_DIR));
    QFile::remove(pdf);
    // The second answer is taken by Print's save dialog for the PDF.
    ui_.saveAnswers = {Path("second.avj"), pdf};
    Click(ids::kSaveAvj);
    QCOMPARE(seen, (QStringList{QStringLiteral("question"), QStringLiteral("view")}));
    QCOMPARE(LastLine(W()), QStringLiteral("002 - Save AVJ =>Pass   [T\"]"));
    QCOMPARE(ui_.saveFilters.size(), 3);  // two projects and the PDF
    QVERIFY(QFile::exists(pdf));

    QProcess tool;
    // Extracts the PDF's text to standard output, keeping the layout, with an external pdftotext
    // program.
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY2(tool.waitForFinished(30000) && tool.exitCode() == 0,
             "pdftotext (poppler-utils) did not run");
    const QString text =
        QString::fromUtf8(tool.readAllStandardOutput())
            .replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    const WriterContext& record = W().Record();
    const uint32_t key = record.ProjectKey;
    // The project key is printed as four two-digit uppercase hex bytes joined by dashes. For
    // example, 0x1A2B3C4D becomes "1A-2B-3C-4D".
    const QString randomKey = QStringLiteral("%1-%2-%3-%4")
                                  .arg(key >> 24, 2, 16, QChar('0'))
                                  .arg((key >> 16) & 0xFF, 2, 16, QChar('0'))
                                  .arg((key >> 8) & 0xFF, 2, 16, QChar('0'))
                                  .arg(key & 0xFF, 2, 16, QChar('0'))
                                  .toUpper();
    for (const QString& expected :
         {QStringLiteral("Part No : PN-77"), QStringLiteral("To : Sales"),
          QStringLiteral("AVJ File Name second.avj"), QStringLiteral("Code File Name blinky.bin"),
          QStringLiteral("Code Size 256"), randomKey}) {
      QVERIFY2(text.contains(expected),
               qPrintable(expected + QStringLiteral(" missing in ") + text));
    }
  }

  // A part code no row has: the load ends 118 and the record takes the listed part back.
  void unknownPartLeavesTheWindowWorking() {
    SelectRow(2);
    LoadImage(Pattern(128, 2));
    QByteArray file = SaveProject(Path("known.avj"));
    QVERIFY(!file.isEmpty());
    // The two-byte part code at offset 29 past the name is overwritten. The checksum is then
    // redone so the load gets past its checksum check to the part lookup.
    const qsizetype code = AfterName(file, 29);
    file[code] = '\x7E';
    file[code + 1] = '\x55';
    FixFooterChecksum(file);
    WriteFile(Path("unknown.avj"), file);

    LoadFile(W(), ui_, Path("unknown.avj"));
    // The error is the second-to-last line; the last line names the part the window kept.
    QVERIFY(
        LastLine(W(), 2).endsWith(QStringLiteral("Load File =>AVJ PartNo not support !   [T\"]")));
    QCOMPARE(LastLine(W()), QStringLiteral("Part kept: ") + PartShown());
    QCOMPARE(W().Record().PartIndex, 2);
    QCOMPARE(Buffer(W()), Pattern(128, 2));

    // The traffic is cleared first, so CommandSent proves Check ID still reached the writer after
    // the failed load.
    Writer().ClearTraffic();
    Click(ids::kCheckId);
    QVERIFY(Writer().CommandSent(tolvarex::link::cmd::ReadTargetId::kKey));
    QVERIFY(LastLine(W()).endsWith(QStringLiteral("Check ID =>Pass   [T\"]")));
    // A later image load still works and replaces the buffer.
    LoadImage(Pattern(1024, 4));
    QVERIFY(LastLine(W()).endsWith(QStringLiteral("Load File =>Pass   [T\"]")));
    QCOMPARE(Buffer(W()), Pattern(1024, 4));
  }

  void brokenProjectsLeaveTheWindowValid_data() {
    QTest::addColumn<std::function<void(QByteArray&)>>("edit");
    QTest::addColumn<QString>("outcome");
    using Edit = std::function<void(QByteArray&)>;
    QTest::newRow("empty") << Edit([](QByteArray& f) { f.clear(); }) << QString();
    QTest::newRow("ten bytes") << Edit([](QByteArray& f) { f.truncate(10); }) << QString();
    // Removes 100 bytes starting 120 from the end, keeping the last 20. The length field survives
    // but now points further back into the file than the footer really starts.
    QTest::newRow("footer cut") << Edit([](QByteArray& f) { f.remove(f.size() - 120, 100); })
                                << QString();
    QTest::newRow("footer longer than the file") << Edit([](QByteArray& f) {
      // 0xFFFF is 65535, longer than the whole file.
      f[f.size() - 2] = '\xFF';
      f[f.size() - 1] = '\xFF';
    }) << QString();
    QTest::newRow("footer length zero") << Edit([](QByteArray& f) {
      f[f.size() - 2] = 0;
      f[f.size() - 1] = 0;
    }) << QString();
    QTest::newRow("image byte edited")
        << Edit([](QByteArray& f) { f[3] = static_cast<char>(f[3] + 1); })
        << QStringLiteral("AVJ buffer checksum error");
    // Fails after the part, options and names of the file are in the record.
    QTest::newRow("option block marker") << Edit([](QByteArray& f) {
      // The byte at 33+164 past the name is set to 4. The footer sum is redone so the load fails
      // at this check, after reading the part, options and names.
      f[AfterName(f, 33 + 164)] = 4;
      FixFooterChecksum(f);
    }) << QStringLiteral("Fail");
  }
  void brokenProjectsLeaveTheWindowValid() {
    QFETCH(std::function<void(QByteArray&)>, edit);
    QFETCH(QString, outcome);
    SelectRow(2);
    LoadImage(Pattern(300, 6), "saved.bin");
    Find<QCheckBox>(W(), ids::kBitSet + 2)->click();
    QByteArray file = SaveProject(Path("good.avj"));
    QVERIFY(!file.isEmpty());
    edit(file);
    WriteFile(Path("broken.avj"), file);

    // Row 0, another image and name are shown, so a load that failed must leave exactly these in
    // place.
    SelectRow(0);
    LoadImage(Pattern(50, 8), "shown.bin");
    const WriterContext before = W().Record();
    const QString part = PartShown(), path = Shown(ids::kFilePathText);
    const bool bit = Find<QCheckBox>(W(), ids::kBitSet + 2)->isChecked();

    LoadFile(W(), ui_, Path("broken.avj"));
    // When the last line is the "Part kept" note, the load's own result is the line before it.
    const QString head =
        LastLine(W()).contains(QStringLiteral("Part kept")) ? LastLine(W(), 2) : LastLine(W());
    QVERIFY2(!head.contains(QStringLiteral("Pass")), qPrintable(head));
    // An empty outcome accepts any failing text; otherwise the given message must appear.
    if (!outcome.isEmpty()) QVERIFY2(head.contains(outcome), qPrintable(head));
    const WriterContext& after = W().Record();
    QCOMPARE(after.PartIndex, 0);
    QCOMPARE(after.PartIndex, before.PartIndex);
    QCOMPARE(PartShown(), part);
    QCOMPARE(after.OptionBit[2], before.OptionBit[2]);
    QCOMPARE(after.GroupValue[0], before.GroupValue[0]);
    QCOMPARE(after.ImageLength, before.ImageLength);
    QCOMPARE(QByteArray(after.ImageName), QByteArray(before.ImageName));
    QCOMPARE(Find<QCheckBox>(W(), ids::kBitSet + 2)->isChecked(), bit);
    QCOMPARE(Buffer(W()), Pattern(50, 8));
    QCOMPARE(Shown(ids::kFilePathText), path);
    // The record still points at the same status cell.
    QVERIFY(after.Status == before.Status);
  }

#ifdef TVX_CLI_PATH
  // The same image and options saved by the window's Save AVJ and by "tolvarex project save":
  // byte for byte the same file but for what a save stamps on it, the two random keys and the
  // save time, and the footer sum over them.
  void saveMatchesTheCommandLine_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("boxChanged");
    QTest::newRow("first part, its defaults") << 0 << false;
    // Row 3 also clicks bit 2's box, paired below with --iwdg-int-mask on.
    QTest::newRow("last part, a box changed") << 3 << true;
  }
  void saveMatchesTheCommandLine() {
    QFETCH(int, row);
    QFETCH(bool, boxChanged);
    SelectRow(row);
    LoadImage(Pattern(3000, row), "same.bin");
    if (boxChanged) Find<QCheckBox>(W(), ids::kBitSet + 2)->click();
    QByteArray window = SaveProject(Path("window.avj"));

    // The command line is given the same part name, project path and image file that the window
    // used.
    QStringList args{QStringLiteral("--no-record"),
                     QStringLiteral("--part"),
                     QString::fromUtf8(W().PartRow(row)->Name),
                     QStringLiteral("project"),
                     QStringLiteral("save"),
                     Path("cli.avj"),
                     QStringLiteral("--image"),
                     Path("same.bin")};
    if (boxChanged) args << QStringLiteral("--iwdg-int-mask") << QStringLiteral("on");
    QProcess tool;
    tool.start(QStringLiteral(TVX_CLI_PATH), args);
    QVERIFY(tool.waitForFinished(30000));
    // On failure the tool's standard error becomes the message.
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
             tool.readAllStandardError().constData());
    QByteArray cli = ReadFile(Path("cli.avj"));

    QCOMPARE(cli.size(), window.size());
    // The customer dialog reads the text up to the first 0xFF: a new project has none.
    QCOMPARE(cli.mid(AfterName(cli, 33 + 128), 16), QByteArray(16, '\xFF'));
    // In both files the fields a save stamps are zeroed: the project key at 33+160 past the name,
    // 8 bytes at footer length-17, and the footer sum. After that the files must match byte for
    // byte.
    for (QByteArray* file : {&window, &cli}) {
      const auto [start, length] = Footer(*file);
      file->replace(AfterName(*file, 33 + 160), 4, QByteArray(4, '\0'));  // project key
      file->replace(start + length - 17, 8, QByteArray(8, '\0'));         // second key, time
      file->replace(start + length - 4, 2, QByteArray(2, '\0'));          // footer sum
    }
    QCOMPARE(cli, window);
  }
#endif

  // With the shipped catalogue no row has an "ISP-memory" group, and an unreadable user file
  // stops the library first: either way nothing changes.
  void insertIspFailuresChangeNothing_data() {
    QTest::addColumn<bool>("userFile");
    QTest::addColumn<QString>("outcome");
    // The shipped default is a stand-in, which is never placed; the log says why.
    QTest::newRow("default code") << false
                                  << QStringLiteral(
                                         "Fail (the ISP loader is a stand-in, which is "
                                         "never placed into an image; build the "
                                         "library with TOLVAREX_DATA_DIR naming the "
                                         "folder of the writer vendor's images)");
    // %1 is filled in after the click with the message naming the file path.
    QTest::newRow("unopenable user file") << true << QStringLiteral("Open file error (%1)");
  }
  void insertIspFailuresChangeNothing() {
    QFETCH(bool, userFile);
    QFETCH(QString, outcome);
    LoadImage(Pattern(200, 1));
    const QString size = Shown(ids::kFileSizeText), sum = Shown(ids::kCheckSumText);
    const QString path = Shown(ids::kFilePathText);
    const uint32_t group = W().Record().GroupValue[0];
    // A path inside a folder that does not exist, so opening it must fail.
    ui_.openAnswers = {Path("missing/loader.hex")};
    ui_.dialogScript = [userFile](QDialog& dialog) {
      // A reference dynamic_cast throws if another dialog comes up, which fails the test.
      auto& isp = dynamic_cast<CInsertISPDlg&>(dialog);
      if (userFile) {
        Find<QRadioButton>(isp, CInsertISPDlg::kUserFile)->click();
        // Load File takes the queued open answer. OnOK then runs the insert with that file chosen.
        Find<QPushButton>(isp, CInsertISPDlg::kLoadFile)->click();
      }
      isp.OnOK();
    };
    Click(ids::kInsertIsp);
    if (userFile) {
      // For example: "Open file error (the ISP loader file <scratch>/missing/loader.hex could not
      // be opened)".
      outcome = outcome.arg(QStringLiteral("the ISP loader file %1 could not be opened")
                                .arg(Path("missing/loader.hex")));
    }
    QCOMPARE(LastLine(W()),
             QStringLiteral("001 - Insert ISP-code =>") + outcome + QStringLiteral("   [T\"]"));
    QCOMPARE(Buffer(W()), Pattern(200, 1));
    QCOMPARE(Shown(ids::kFileSizeText), size);
    QCOMPARE(Shown(ids::kCheckSumText), sum);
    QCOMPARE(Shown(ids::kFilePathText), path);
    QCOMPARE(W().Record().GroupValue[0], group);
    QVERIFY(W().Record().ImageData == nullptr);
  }

  // A catalogue row that can take a loader: the inserter stands in for the library.
  void insertIspShowsTheMixedBuffer() {
    LoadImage(Pattern(100, 2));
    const QByteArray loader = Pattern(64, 11);
    // The inserter copies the 64-byte loader to 0xF800 and sets the length to 0xF800+64 = 63552.
    // It captures loader by reference, which stays alive for the whole test.
    W().Buffers().SetIspInserter([&loader](WriterContext* record) {
      std::memcpy(record->ImageData + 0xF800, loader.constData(), loader.size());
      record->ImageLength = 0xF800 + static_cast<uint32_t>(loader.size());
      return int32_t{TVX_RESULT_SUCCESS};
    });
    ui_.dialogScript = [](QDialog& dialog) { dynamic_cast<CInsertISPDlg&>(dialog).OnOK(); };
    Click(ids::kInsertIsp);
    QVERIFY(LastLine(W()).endsWith(QStringLiteral("Insert ISP-code =>Pass   [T\"]")));
    // The gap between the 100-byte image and the loader is expected to be 0xFF.
    QByteArray expected(0xF800 + 64, '\xFF');
    expected.replace(0, 100, Pattern(100, 2));
    expected.replace(0xF800, 64, loader);
    QCOMPARE(Buffer(W()), expected);
    QCOMPARE(Shown(ids::kFilePathText), QStringLiteral("Mixed file"));
    QCOMPARE(Shown(ids::kFileSizeText), QString::number(expected.size()));
    // The checksum field is Sum16 as four uppercase hex digits, for example 0A3F.
    QCOMPARE(Shown(ids::kCheckSumText),
             QStringLiteral("%1").arg(Sum16(expected), 4, 16, QChar('0')).toUpper());
    QCOMPARE(QString::fromUtf8(W().Record().IspName), QStringLiteral("Default ISP"));
    QVERIFY(Find<QPushButton>(W(), ids::kSaveAvj)->isEnabled());
  }
};

// QTEST_MAIN supplies main, which runs every private slot with its _data rows. The .moc include is
// needed because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(ProjectCommandsTest)
#include "project_commands_test.moc"
