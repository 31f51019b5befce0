#include "offline_mode_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>
#include <memory>
#include <vector>

#include "control_ids.h"
#include "fake_offline_host.h"

namespace tolvarex::app {
namespace {

class OffLineModeDlgTest : public testing::Test {
 protected:
  // Opens the dialog as the program does: construction, then the posted click.
  COffLineModeDlg& Open() {
    dialog = std::make_unique<COffLineModeDlg>(host);
    dialog->show();
    QCoreApplication::processEvents();
    return *dialog;
  }
  QLineEdit* Edit(int id) const { return dialog->findChild<QLineEdit*>(QString::number(id)); }
  QCheckBox* Box(int id) const { return dialog->findChild<QCheckBox*>(QString::number(id)); }
  QPushButton* Button(int id) const { return dialog->findChild<QPushButton*>(QString::number(id)); }
  void Type(int id, const QString& text) {
    Edit(id)->clear();
    QTest::keyClicks(Edit(id), text);
  }

  FakeOfflineHost host;
  std::unique_ptr<COffLineModeDlg> dialog;
};

struct AddressCase {
  const char* name;
  bool paste;
  const char* input;
  const char* shown;
  const char* end;
  uint32_t stored;
  int beeps;
};

// A 64 KB part with 256-byte pages.
TEST_F(OffLineModeDlgTest, StartAddressIsCorrectedOnEveryChangeWithABeepEach) {
  const std::vector<AddressCase> cases = {
      {"pasted past the flash", true, "0000FFFF", "0000FFF0", "0000FFFF", 0xFFF0, 1},
      {"seven digits crossing a page", true, "0000FFF", "00000FF0", "00000FFF", 0xFF0, 1},
      // 0000FF already crosses the page end; the full text then refuses the seventh digit.
      {"typed digit by digit", false, "0000FFF", "000000F0", "000000FF", 0xF0, 1},
      {"crossing the page end at 0x200", false, "000001F8", "000001F0", "000001FF", 0x1F0, 1},
      {"unaligned at the eighth digit", false, "00000102", "00000100", "0000010F", 0x100, 1},
      {"unaligned with seven digits", false, "0000102", "0000102", "00000111", 0x102, 0},
      {"typed in lower case", false, "00001ab0", "00001AB0", "00001ABF", 0x1AB0, 0},
      {"letters past f are dropped", false, "0000x1g2z", "000012", "00000021", 0x12, 0},
  };
  host.record.SerialFlags = 0x01;
  Open();
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    Edit(ids::kSerialStart)->clear();
    const int before = host.beeps;
    if (c.paste) {
      QGuiApplication::clipboard()->setText(QString::fromLatin1(c.input));
      Edit(ids::kSerialStart)->paste();
    } else {
      QTest::keyClicks(Edit(ids::kSerialStart), QString::fromLatin1(c.input));
    }
    EXPECT_EQ(Edit(ids::kSerialStart)->text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(Edit(ids::kSerialEnd)->text(), QString::fromLatin1(c.end));
    EXPECT_EQ(host.record.SerialAddress, c.stored);
    EXPECT_EQ(host.beeps - before, c.beeps);
  }
}

TEST_F(OffLineModeDlgTest, OpensWithTheRecordAndCorrectsAStoredAddressOnce) {
  host.record.MaxCounter = 1234;
  host.record.SerialFlags = 0x03;
  host.record.SerialNumber = 0xABC;
  host.record.SerialAddress = 0x1F8;
  const uint8_t sn[12] = {'S', 'N', 0xFF, 'X', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::copy(std::begin(sn), std::end(sn), host.record.SerialString);
  Open();
  EXPECT_EQ(Edit(ids::kMaxCounter)->text(), QStringLiteral("1234"));
  EXPECT_EQ(Edit(ids::kSerialString)->text(), QStringLiteral("SN"));
  EXPECT_EQ(Edit(ids::kSerialNumber)->text(), QStringLiteral("00000ABC"));
  EXPECT_EQ(Edit(ids::kSerialStart)->text(), QStringLiteral("000001F0"));
  EXPECT_EQ(Edit(ids::kSerialEnd)->text(), QStringLiteral("000001FF"));
  EXPECT_EQ(host.beeps, 1);
  EXPECT_EQ(host.record.SerialAddress, 0x1F0u);
  EXPECT_TRUE(Box(ids::kSerialEnable)->isChecked());
  EXPECT_TRUE(Box(ids::kSerialAutoIncrement)->isChecked());
  EXPECT_EQ(host.record.SerialFlags, 0x03);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Off-Line Mode setting"));
}

TEST_F(OffLineModeDlgTest, MaxCounterAboveTheLimitBecomes65535WithABeep) {
  Open();
  Type(ids::kMaxCounter, QStringLiteral("6553"));
  EXPECT_EQ(host.record.MaxCounter, 6553);
  EXPECT_EQ(host.beeps, 0);
  QTest::keyClicks(Edit(ids::kMaxCounter), QStringLiteral("0"));  // 65530
  Edit(ids::kMaxCounter)->clear();
  QTest::keyClicks(Edit(ids::kMaxCounter), QStringLiteral("70000"));
  EXPECT_EQ(Edit(ids::kMaxCounter)->text(), QStringLiteral("65535"));
  EXPECT_EQ(host.record.MaxCounter, 65535);
  EXPECT_EQ(host.beeps, 1);
  QTest::keyClicks(Edit(ids::kMaxCounter), QStringLiteral("a-"));  // not digits: refused
  EXPECT_EQ(Edit(ids::kMaxCounter)->text(), QStringLiteral("65535"));
}

TEST_F(OffLineModeDlgTest, SerialTextAndNumberAreStoredAsTypedAndShownAgainOnReopen) {
  host.record.SerialFlags = 0x01;
  Open();
  Type(ids::kSerialString, QStringLiteral("SN"));
  Type(ids::kSerialNumber, QStringLiteral("12g3aF"));
  const std::vector<uint8_t> expected = {0x53, 0x4E, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(std::begin(host.record.SerialString),
                                 std::end(host.record.SerialString)),
            expected);
  EXPECT_EQ(Edit(ids::kSerialNumber)->text(), QStringLiteral("123AF"));
  EXPECT_EQ(host.record.SerialNumber, 0x123AFu);
  Type(ids::kSerialString, QStringLiteral("ABCDEFGHIJKLMNOP"));
  EXPECT_EQ(Edit(ids::kSerialString)->text(), QStringLiteral("ABCDEFGHIJKL"));
  Type(ids::kSerialString, QStringLiteral("SN"));

  dialog->reject();
  Open();
  EXPECT_EQ(Edit(ids::kSerialString)->text(), QStringLiteral("SN"));
  EXPECT_EQ(Edit(ids::kSerialNumber)->text(), QStringLiteral("000123AF"));
}

TEST_F(OffLineModeDlgTest, EnableSerialNumberControlsTheSerialFieldsAndBitZeroOnly) {
  host.record.SerialFlags = 0x03;
  host.record.MaxCounter = 10;
  host.record.SerialNumber = 0x55;
  Open();
  const std::vector<int> serialFields = {ids::kSerialAutoIncrement, ids::kSerialString,
                                         ids::kSerialNumber, ids::kSerialStart, ids::kSerialEnd};
  for (int id : serialFields)
    EXPECT_TRUE(dialog->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;

  QTest::mouseClick(Box(ids::kSerialEnable), Qt::LeftButton);
  EXPECT_FALSE(Box(ids::kSerialEnable)->isChecked());
  for (int id : serialFields)
    EXPECT_FALSE(dialog->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
  EXPECT_EQ(host.record.SerialFlags, 0x02);
  EXPECT_EQ(host.record.MaxCounter, 10);
  EXPECT_EQ(host.record.SerialNumber, 0x55u);
  EXPECT_EQ(host.record.SerialAddress, 0xFFF0u);
  EXPECT_TRUE(Edit(ids::kMaxCounter)->isEnabled());

  QTest::mouseClick(Box(ids::kSerialEnable), Qt::LeftButton);
  QTest::mouseClick(Box(ids::kSerialAutoIncrement), Qt::LeftButton);
  EXPECT_EQ(host.record.SerialFlags, 0x01);
  EXPECT_TRUE(Edit(ids::kSerialStart)->isEnabled());
}

TEST_F(OffLineModeDlgTest, WithoutCodeOnlyReadInfoAndCancelAreOffered) {
  host.codeLoaded = false;
  Open();
  for (int id : {1, ids::kMaxCounter, ids::kSerialEnable, ids::kSerialAutoIncrement,
                 ids::kSerialString, ids::kSerialNumber, ids::kSerialStart, ids::kSerialEnd}) {
    EXPECT_FALSE(dialog->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
  }
  EXPECT_TRUE(Button(2)->isEnabled());
  EXPECT_TRUE(Button(ids::kReadInfo)->isEnabled());

  // A stored enabled serial number wakes its fields again through the posted click; OK stays off.
  host.record.SerialFlags = 0x01;
  Open();
  EXPECT_TRUE(Edit(ids::kSerialStart)->isEnabled());
  EXPECT_FALSE(Edit(ids::kMaxCounter)->isEnabled());
  EXPECT_FALSE(Button(1)->isEnabled());
}

TEST_F(OffLineModeDlgTest, CancelKeepsWhatWasTyped) {
  host.record.SerialFlags = 0x01;
  Open();
  Type(ids::kMaxCounter, QStringLiteral("300"));
  Type(ids::kSerialStart, QStringLiteral("00008000"));
  QTest::mouseClick(Button(2), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(host.record.MaxCounter, 300);
  EXPECT_EQ(host.record.SerialAddress, 0x8000u);

  Open();
  QTest::mouseClick(Button(1), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(OffLineModeDlgTest, ChineseCaptionsAndScreenshot) {
  host.language = 1;
  Open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("脱机模式设置"));
  EXPECT_EQ(Box(ids::kSerialAutoIncrement)->text(), QStringLiteral("数字部份自动递增"));
  EXPECT_EQ(Button(ids::kReadInfo)->text(), QStringLiteral("读取设置"));

  host.language = 0;
  host.record.SerialFlags = 0x03;
  host.record.MaxCounter = 500;
  host.record.SerialNumber = 0x1001;
  const char sn[] = "SN-2026";
  std::copy(sn, sn + 7, host.record.SerialString);
  Open();
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(TOLVAREX_SCREENSHOT_DIR)));
  const QString path = QStringLiteral(TOLVAREX_SCREENSHOT_DIR "/offline_settings.png");
  ASSERT_TRUE(dialog->grab().save(path));
  EXPECT_GT(QFileInfo(path).size(), 1000);
}

}  // namespace
}  // namespace tolvarex::app
