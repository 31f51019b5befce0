// The window at a station of a production line, against the real PostgreSQL server the line
// tests start: its rows reach the server once and wait while it is away, and a released project
// is opened only as released, named on the banner and in the rows, and locked until another
// file is loaded.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "auto_process_dlg.h"
#include "ini_file.h"
#include "line_server_fixture.h"
#include "record/production_record.h"
#include "settings_file.h"
#include "window_on_virtual_writer.h"

namespace {

using tolvarex::line::Login;
using tolvarex::record::ProductionRecord;
using tolvarex::record::RecordRow;

// Nobody listens on port 1: a server that is away, refused at once rather than timed out.
constexpr const char* kAwayServer = "host=127.0.0.1 port=1 dbname=tolvarex connect_timeout=3";
// How long a row may take to reach the server from the upload thread.
constexpr int kUploadMs = 20000;

QByteArray Pattern(int size, int seed) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + seed);
  return bytes;
}

class LineWindowTest : public tolvarex::line::LineServerTest, public WindowOnVirtualWriter {
 protected:
  void SetUp() override {
    LineServerTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(EnterScratchFolder());
    OpenWindow();
    record_ = Path("record.db").toStdString();
    Set("ProductionRecord", record_);
  }
  void TearDown() override {
    if (window_) CloseWindow();
    LeaveScratchFolder();
  }

  // Setting.ini in the working folder, which the window reads at every operation.
  void Set(const char* key, const std::string& value) {
    tolvarex::app::IniFile(tolvarex::app::SettingsFilePath(tolvarex::app::SettingsAccess::kWrite))
        .WriteString(tolvarex::app::kSettingSection, key, value);
  }

  // Every row of the local record, oldest first.
  std::vector<RecordRow> LocalRows() const {
    std::string error;
    auto record = ProductionRecord::Open(record_, ProductionRecord::Access::kRead, &error);
    EXPECT_NE(record, nullptr) << error;
    std::vector<RecordRow> rows;
    if (record) {
      EXPECT_TRUE(record->Query(
          {}, [&rows](const RecordRow& row) { rows.push_back(row); }, &error))
          << error;
    }
    return rows;
  }
  int LocalPending() const {
    int pending = 0;
    for (const RecordRow& row : LocalRows()) pending += row.pending ? 1 : 0;
    return pending;
  }
  // How many rows the server holds under each local row's identity, summed.
  int OnServer() const {
    int held = 0;
    for (const RecordRow& row : LocalRows()) {
      held +=
          std::stoi(Sql(Login::kAdmin,
                        "SELECT count(*) FROM tolvarex.record_row WHERE row_uid = $1", {row.rowUid})
                        .Value());
    }
    return held;
  }
  int LogCount(const std::string& text) const {
    const std::string& log = window_->LogText();
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  void Program() {
    Click(ids::kProgram);
    QCoreApplication::processEvents();
  }

  // File > Open Released Project, choosing name in the list when it is offered.
  void OpenRelease(const std::string& name) {
    ui_.dialogScript = [name, this](QDialog& dialog) {
      offered_.clear();
      auto* list = Find<QTreeWidget>(dialog, ids::kReleaseList);
      for (int i = 0; i < list->topLevelItemCount(); ++i) {
        offered_.push_back(list->topLevelItem(i)->text(0).toStdString());
        if (list->topLevelItem(i)->text(0).toStdString() == name) {
          list->setCurrentItem(list->topLevelItem(i));
          dialog.accept();
        }
      }
      if (dialog.result() != QDialog::Accepted) dialog.reject();
    };
    auto* item = W().findChild<QAction*>(Id(ids::kOpenReleaseCommand));
    ASSERT_NE(item, nullptr);
    item->trigger();
    ui_.dialogScript = nullptr;
  }

  // A project of the window's buffer, released by an engineer under a name of its own.
  std::string Release(const char* name, QByteArray* avj) {
    ui_.saveAnswers = {Path("release.avj")};
    Click(ids::kSaveAvj);
    *avj = ReadFile(Path("release.avj"));
    EXPECT_FALSE(avj->isEmpty());
    const std::string unique = Unique(name);
    std::string error;
    auto engineer = ConnectAs(Login::kEngineer);
    EXPECT_NE(engineer, nullptr);
    if (engineer) {
      const auto* bytes = reinterpret_cast<const uint8_t*>(avj->constData());
      EXPECT_TRUE(
          engineer->Release(unique, {bytes, static_cast<size_t>(avj->size())}, "erin", &error))
          << error;
    }
    // The request form's question after the save is no message of what follows.
    ui_.messages.clear();
    return unique;
  }

  // The release's "Set" fields take no change; the option buttons still work.
  bool Locked() {
    EXPECT_TRUE(Find<QPushButton>(W(), ids::kWriteOptions)->isEnabled());
    const bool group0 = Find<QLineEdit>(W(), ids::kGroup0Set)->isEnabled();
    const bool bit0 = Find<QCheckBox>(W(), ids::kBitSet)->isEnabled();
    EXPECT_EQ(group0, bit0);
    return !group0 && !bit0;
  }
  QLabel* BannerRelease() { return Find<QLabel>(W(), ids::kBannerRelease); }

  std::string record_;
  std::vector<std::string> offered_;
};

TEST_F(LineWindowTest, RowsReachTheServerOnceAndWaitWhileItIsAway) {
  LoadImage(Pattern(1024, 1));

  Set("LineServer", kAwayServer);
  Program();
  Program();
  ASSERT_EQ(LocalRows().size(), 2u);
  // Each row is in the local record at once, pending, before any upload has ended.
  EXPECT_EQ(LocalPending(), 2);
  QTRY_VERIFY_WITH_TIMEOUT(LogCount("tolvarex line sync") == 1, kUploadMs);
  for (const RecordRow& row : LocalRows()) EXPECT_FALSE(row.rowUid.empty());
  // The second row's upload fails as well; it is not said again.
  Program();
  QTest::qWait(500);
  EXPECT_EQ(LocalPending(), 3);
  EXPECT_EQ(LogCount("tolvarex line sync"), 1) << window_->LogText();

  // Back: the next row takes the waiting ones along, each stored once.
  Set("LineServer", Conninfo(Login::kStation));
  Program();
  QTRY_COMPARE_WITH_TIMEOUT(LocalPending(), 0, kUploadMs);
  EXPECT_EQ(OnServer(), 4);
  Program();
  QTRY_COMPARE_WITH_TIMEOUT(LocalPending(), 0, kUploadMs);
  EXPECT_EQ(OnServer(), 5);
  const std::vector<RecordRow> rows = LocalRows();
  const RecordRow& last = rows.back();
  EXPECT_EQ(Sql(Login::kAdmin,
                "SELECT operation || ' ' || result_code || ' ' || station FROM "
                "tolvarex.record_row WHERE row_uid = $1",
                {last.rowUid})
                .Value(),
            "Program 101 " + last.station);
  EXPECT_EQ(LogCount("tolvarex line sync"), 1);
}

TEST_F(LineWindowTest, ASettingWithAPasswordIsNotUsedNorShown) {
  LoadImage(Pattern(512, 2));
  Set("LineServer", Conninfo(Login::kStation) + " password=sesame");
  Program();
  Program();
  const std::string& log = window_->LogText();
  EXPECT_EQ(LogCount("LineServer is not used"), 1) << log;
  EXPECT_EQ(log.find("sesame"), std::string::npos) << log;
  const std::vector<RecordRow> rows = LocalRows();
  ASSERT_EQ(rows.size(), 2u);
  // The rows stay this station's own: no identity, nothing waiting for a server.
  EXPECT_EQ(LocalPending(), 0);
  EXPECT_TRUE(rows[0].rowUid.empty());

  const int dialogs = ui_.dialogsRun;
  OpenRelease("anything");
  ASSERT_FALSE(ui_.messages.isEmpty());
  EXPECT_FALSE(ui_.messages.last().contains(QStringLiteral("sesame")));
  // Refused before any server was asked: no list to choose from.
  EXPECT_EQ(ui_.dialogsRun, dialogs);
}

TEST_F(LineWindowTest, AReleasedProjectOpensLockedAndLoadFileUnlocksIt) {
  LoadImage(Pattern(2048, 3));
  QByteArray avj;
  const std::string name = Release("board 3.0", &avj);
  // Another buffer in between, so that the release visibly replaces it.
  LoadImage(Pattern(300, 9), "other.bin");
  const int recentBefore = static_cast<int>(W().RecentFiles().size());
  Set("LineServer", Conninfo(Login::kStation));

  OpenRelease(name);
  ASSERT_TRUE(ui_.messages.isEmpty()) << ui_.messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_NE(std::find(offered_.begin(), offered_.end(), name), offered_.end());
  EXPECT_EQ(W().ReleaseName(), name);
  EXPECT_EQ(Buffer(W()).left(2048), Pattern(2048, 3));
  EXPECT_TRUE(Locked());
  EXPECT_TRUE(BannerRelease()->isVisibleTo(&W()));
  EXPECT_TRUE(BannerRelease()->text().contains(QString::fromStdString(name)));
  // The private copy it was read from is no file of the operator's.
  EXPECT_EQ(static_cast<int>(W().RecentFiles().size()), recentBefore);

  W().resize(W().sizeHint().expandedTo(QSize(900, 600)));
  W().show();
  QCoreApplication::processEvents();
  const QString folder = QStringLiteral(TOLVAREX_SCREENSHOT_DIR);
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_TRUE(W().grab().save(folder + QStringLiteral("/window_with_release.png")));

  // Every row of the released project names it, here and on the server.
  Program();
  QTRY_COMPARE_WITH_TIMEOUT(LocalPending(), 0, kUploadMs);
  const RecordRow row = LocalRows().back();
  EXPECT_EQ(row.releaseName, name);
  EXPECT_EQ(Sql(Login::kAdmin, "SELECT release_name FROM tolvarex.record_row WHERE row_uid = $1",
                {row.rowUid})
                .Value(),
            name);

  // Dump Target cannot replace the release in the buffer: the chip goes into a file.
  const QByteArray released = Buffer(W());
  ui_.saveAnswers = {Path("dump.bin")};
  Click(ids::kDumpTarget);
  EXPECT_TRUE(ui_.confirmations.isEmpty());
  EXPECT_FALSE(ReadFile(Path("dump.bin")).isEmpty());
  EXPECT_EQ(Buffer(W()), released);
  EXPECT_EQ(W().ReleaseName(), name);

  LoadImage(Pattern(256, 4), "next.bin");
  EXPECT_EQ(W().ReleaseName(), "");
  EXPECT_FALSE(Locked());
  EXPECT_FALSE(BannerRelease()->isVisibleTo(&W()));
  Program();
  EXPECT_EQ(LocalRows().back().releaseName, "");
}

TEST_F(LineWindowTest, AReleaseThatCannotBeHadWholeLoadsNothing) {
  LoadImage(Pattern(2048, 5));
  QByteArray avj;
  const std::string damaged = Release("board 4.0", &avj);
  // Changed on the server behind the release's back, as only its owner could.
  ASSERT_TRUE(Sql(Login::kAdmin,
                  "UPDATE tolvarex.release SET content = overlay(content placing '\\x00'::bytea "
                  "from 40) WHERE name = $1",
                  {damaged})
                  .ok);
  LoadImage(Pattern(300, 6), "kept.bin");
  const QByteArray kept = Buffer(W());
  Set("LineServer", Conninfo(Login::kStation));

  OpenRelease(damaged);
  ASSERT_EQ(ui_.messages.size(), 1);
  EXPECT_TRUE(ui_.messages.last().contains(QString::fromStdString(damaged)));
  EXPECT_EQ(W().ReleaseName(), "");
  EXPECT_FALSE(Locked());
  EXPECT_EQ(Buffer(W()), kept);

  // A server that is away: said so, no list offered, nothing loaded.
  Set("LineServer", kAwayServer);
  const int dialogs = ui_.dialogsRun;
  OpenRelease(damaged);
  ASSERT_EQ(ui_.messages.size(), 2);
  EXPECT_TRUE(ui_.messages.last().contains(QStringLiteral("cannot be listed")));
  EXPECT_EQ(ui_.dialogsRun, dialogs);
  EXPECT_EQ(Buffer(W()), kept);

  Set("LineServer", "");
  OpenRelease(damaged);
  ASSERT_EQ(ui_.messages.size(), 3);
  EXPECT_TRUE(ui_.messages.last().contains(QStringLiteral("LineServer=")));
}

// Each chip draws the next number of the series; the chip's row settles it on the server. A
// series that gives no number stops Program before the writer is used.
TEST_F(LineWindowTest, EachChipGetsTheNextNumberOfTheLineSeries) {
  LoadImage(Pattern(1024, 7));
  const std::string series = NewSeries("B12", 0x1000, 0x1FFF, 1, "B-{n:04X}");
  Set("LineServer", Conninfo(Login::kStation));
  Set("LineSeries", series);
  const uint32_t at = W().Record().SerialAddress;
  // The 16 serial bytes as the chip holds them: the text, 0xFF after it, the number.
  const auto inChip = [&] {
    const std::vector<uint8_t>& flash = Writer().chip().flash;
    return QByteArray(reinterpret_cast<const char*>(flash.data()) + at, 16);
  };
  const auto expected = [](const char* text, uint32_t number) {
    QByteArray bytes(text);
    bytes.append(QByteArray(12 - bytes.size(), '\xFF'));
    for (int k = 0; k < 4; ++k) bytes.append(static_cast<char>(number >> (8 * k)));
    return bytes;
  };

  Program();
  EXPECT_EQ(inChip(), expected("B-1000", 0x1000));
  Click(ids::kErase);
  Program();
  EXPECT_EQ(inChip(), expected("B-1001", 0x1001));
  QTRY_COMPARE_WITH_TIMEOUT(LocalPending(), 0, kUploadMs);

  std::vector<RecordRow> programs;
  for (const RecordRow& row : LocalRows()) {
    if (row.operation == "Program") programs.push_back(row);
  }
  ASSERT_EQ(programs.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    const RecordRow& row = programs[i];
    EXPECT_EQ(row.serialSeries, series);
    EXPECT_EQ(row.serialNumber, 0x1000 + i);
    EXPECT_EQ(row.serialOutcome, "written");
    EXPECT_EQ(SerialState(series, 0x1000 + i), "written " + row.station + " " + row.rowUid);
  }
  // The image as loaded is the same for both; what each chip got is not.
  EXPECT_EQ(programs[0].imageSha256, programs[1].imageSha256);
  EXPECT_NE(programs[0].imageChecksum, programs[1].imageChecksum);

  // No writer: nothing of the number went out, so the next chip gets it.
  tolvarex::sim::FaultPlan away;
  away.noWriter = true;
  Writer().SetFaultPlan(away);
  Program();
  Writer().SetFaultPlan({});
  QTRY_COMPARE_WITH_TIMEOUT(LocalPending(), 0, kUploadMs);
  EXPECT_EQ(LocalRows().back().serialOutcome, "returned");
  EXPECT_EQ(SerialState(series, 0x1002).substr(0, 9), "returned ");
  Click(ids::kErase);
  Program();
  EXPECT_EQ(inChip(), expected("B-1002", 0x1002));
  EXPECT_EQ(LocalRows().back().serialOutcome, "written");

  Set("LineSeries", Unique("NOSUCH"));
  const size_t rows = LocalRows().size();
  Click(ids::kErase);
  Program();
  EXPECT_EQ(LogCount("no serial number from the line server"), 1) << window_->LogText();
  EXPECT_EQ(LocalRows().size(), rows + 1);  // the Erase's row, none for the Program
  EXPECT_EQ(inChip(), QByteArray(16, '\xFF'));
  // An Auto run stops at that Program, and its verdict is no pass.
  ui_.dialogScript = [](QDialog& dialog) {
    if (qobject_cast<tolvarex::app::CAutoProcessDlg*>(&dialog) == nullptr) return dialog.reject();
    Find<QPushButton>(dialog, ids::kAutoRun)->click();
    dialog.reject();
  };
  Click(ids::kAuto);
  ui_.dialogScript = nullptr;
  EXPECT_EQ(LogCount("no serial number from the line server"), 2) << window_->LogText();
  EXPECT_EQ(LogCount("Verify =>"), 0) << window_->LogText();
  EXPECT_EQ(LogCount("Auto =>Fail (Program)"), 1) << window_->LogText();

  // Without the production record no row could settle a number: none is drawn.
  Set("ProductionRecord", "");
  Set("LineSeries", series);
  Program();
  EXPECT_EQ(LogCount("no serial number from the line server"), 3) << window_->LogText();
  EXPECT_EQ(SerialState(series, 0x1003), "");
}

}  // namespace
