// The window's rows of the production record: none until the settings file turns it on, one per
// operation with the part, the image and the outcome while it is on, and a log line when the
// record cannot take a row.
#include <QCryptographicHash>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "record/production_record.h"
#include "virtual_writer_link.h"
#include "window_driver.h"
#include "window_on_virtual_writer.h"

namespace {

QByteArray Pattern(int size) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 5 + 1);
  return bytes;
}

std::vector<tolvarex::record::RecordRow> Rows(const QString& path) {
  std::vector<tolvarex::record::RecordRow> rows;
  std::string error;
  auto record = tolvarex::record::ProductionRecord::Open(
      path.toStdString(), tolvarex::record::ProductionRecord::Access::kRead, &error);
  if (!record) return rows;
  record->Query(
      {}, [&](const auto& row) { rows.push_back(row); }, &error);
  return rows;
}

}  // namespace

class RecordWindowTest : public QObject, protected WindowOnVirtualWriter {
  Q_OBJECT

 private:
  void Setting(const QString& value, const QByteArray& more = {}) {
    WriteFile(Path("Setting.ini"),
              "[Setting]\r\nProductionRecord=" + value.toUtf8() + "\r\n" + more);
  }

 private slots:
  void initTestCase() {
    QVERIFY(EnterScratchFolder());
    // The default file goes under the test's own folder.
    qputenv("XDG_DATA_HOME", Path("data").toUtf8());
    qputenv("TOLVAREX_STATION", "bench-7");
  }
  void cleanupTestCase() { LeaveScratchFolder(); }

  void init() {
    QFile::remove(Path("Setting.ini"));
    OpenWindow();
  }
  void cleanup() { CloseWindow(); }

  void onlyTheSettingTurnsItOn() {
    Click(ids::kCheckId);
    Setting(QStringLiteral("0"));
    Click(ids::kCheckId);
    QVERIFY(!QFile::exists(Path("data/tolvarex/production.db")));
    QVERIFY(QDir(dir_.path()).entryList({QStringLiteral("*.db")}).isEmpty());

    Setting(QStringLiteral("1"));
    Click(ids::kCheckId);
    const auto rows = Rows(Path("data/tolvarex/production.db"));
    QCOMPARE(rows.size(), size_t{1});
    QCOMPARE(rows[0].operation, std::string("Check ID"));
    QCOMPARE(rows[0].station, std::string("bench-7"));
    QCOMPARE(rows[0].writerPath, std::string("sim:writer"));
  }

  void everyOperationLeavesItsRow() {
    const QString db = Path("line.db");
    Setting(db, "Operator=Lin Wei\r\n");
    const QByteArray image = Pattern(300);
    WriteFile(Path("fw,1.bin"), image);
    ui_.dialogScript = AreaAnswer(false, true);
    LoadFile(W(), ui_, Path("fw,1.bin"));
    ui_.dialogScript = nullptr;
    Click(ids::kProgram);
    Click(ids::kVerify);
    Writer().chip().flash[7] ^= 0x01;
    Click(ids::kVerify);
    tolvarex::sim::FaultPlan plan;
    plan.unplugAfterTransfers = 3;
    Writer().SetFaultPlan(plan);
    Click(ids::kProgram);

    // The buffer is the image and 0xFF up to its length: the log's "Check Sum".
    uint16_t sum = 0;
    for (const char b : image) sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(b));
    const auto rows = Rows(db);
    QCOMPARE(rows.size(), size_t{4});  // Load File is no chip operation
    const struct {
      const char* operation;
      bool passed;
    } expected[] = {{"Program", true}, {"Verify", true}, {"Verify", false}, {"Program", false}};
    for (size_t i = 0; i < rows.size(); ++i) {
      QCOMPARE(rows[i].operation, std::string(expected[i].operation));
      QCOMPARE(rows[i].resultCode == TVX_RESULT_SUCCESS, expected[i].passed);
      QCOMPARE(rows[i].imageChecksum.value_or(0), sum);
      QCOMPARE(rows[i].imageName, std::string("fw,1.bin"));
      QCOMPARE(rows[i].part, std::string(W().PartRow(W().Record().PartIndex)->Name));
      // Noted before the operation: the unplugged writer is named as well.
      QCOMPARE(rows[i].writerPath, std::string("sim:writer"));
      QVERIFY(!rows[i].serialNumber);
      // The contents by name, the same for every chip of the file, and who made the row.
      QCOMPARE(rows[i].imageSha256,
               QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex().toStdString());
      QCOMPARE(rows[i].operatorName, std::string("Lin Wei"));
      QVERIFY2(rows[i].toolVersion.rfind("Tolvarex_AP ", 0) == 0, rows[i].toolVersion.c_str());
      // A failed chip's row says how, as the window's log does.
      QVERIFY2(expected[i].passed ? rows[i].resultText == "Pass"
                                  : !rows[i].resultText.empty() && rows[i].resultText != "Pass",
               rows[i].resultText.c_str());
    }
    QVERIFY2(!QString::fromStdString(W().LogText())
                  .contains(QStringLiteral("Production record not written")),
             W().LogText().c_str());
  }

  void aRowTheRecordCannotTakeIsLogged() {
    Setting(Path("no-such-folder/line.db"));
    Click(ids::kCheckId);
    const QString log = QString::fromStdString(W().LogText());
    QVERIFY2(log.contains(QStringLiteral("Production record not written: ")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("no-such-folder")));
    QVERIFY(log.endsWith(QStringLiteral("\r\n")));
  }
};

QTEST_MAIN(RecordWindowTest)
#include "record_window_test.moc"
