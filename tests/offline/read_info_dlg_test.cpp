/*
 * Checks the Read Info button of the offline-mode dialog. The fake owner's readInfo callback plays
 * the library call, filling the WriterContext it is given, and onModal receives the information
 * dialog for inspection. The owner also records each call's arguments, the log lines and the
 * titles of modal dialogs, so tests can see what was sent, what was logged and what opened. A read
 * that passes opens the information dialog and keeps its record for the next read; other results
 * only log.
 */
#include "read_info_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <map>

#include "control_ids.h"
#include "fake_offline_owner.h"
#include "offline_mode_dlg.h"

namespace tolvarex::app {
namespace {

// A missing widget yields a marker string naming its id, so a map comparison shows the absent
// control instead of crashing. Checked has no such guard.
QString FieldText(QDialog& d, int id) {
  auto* w = d.findChild<QLineEdit*>(QString::number(id));
  return w != nullptr ? w->text() : QStringLiteral("<missing %1>").arg(id);
}
QString LabelText(QDialog& d, int id) {
  auto* w = d.findChild<QLabel*>(QString::number(id));
  return w != nullptr ? w->text() : QStringLiteral("<missing %1>").arg(id);
}
bool Checked(QDialog& d, int id) {
  return d.findChild<QCheckBox*>(QString::number(id))->isChecked();
}

// What the library writes for a record of row 1 read back from the writer.
int32_t AnswerWithProject(WriterContext& info) {
  info.PartIndex = 1;
  info.ImageStart = 0;
  info.ImageLength = 4096;
  info.StoredChecksum = 0xBEE;
  info.SerialFlags = 0x02;
  info.SerialAddress = 0xFFF0;
  // "SN" and one character of two bytes in the program's code page, CP936.
  const uint8_t sn[12] = {'S', 'N', 0xD6, 0xD0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::copy(std::begin(sn), std::end(sn), info.SerialString);
  info.SerialNumber = 0x1234;
  info.CurrentNumber = 0x1240;
  info.MaxCounter = 500;
  info.CurrentCounter = 12;
  info.GroupValue[0] = 0x00123;
  info.OptionBit[0] = 1;
  info.OptionBit[2] = 1;
  *info.Status = TVX_RESULT_SUCCESS;
  return TVX_RESULT_SUCCESS;
}

class ReadInfoTest : public testing::Test {
 protected:
  void ClickReadInfo(COffLineModeDlg& d) {
    d.findChild<QPushButton*>(QString::number(ids::kReadInfo))->click();
  }
  FakeOfflineOwner owner;
};

TEST_F(ReadInfoTest, EmptyWriterLogsItsResultAndOpensNothing) {
  // owner.counter appears as three digits at the start of the first log line, so 4 gives 004.
  owner.counter = 4;
  owner.readInfo = [](WriterContext& info) {
    *info.Status = TVX_RESULT_INFO_EMPTY;
    return static_cast<int32_t>(TVX_RESULT_INFO_EMPTY);
  };
  COffLineModeDlg dialog(owner);
  ClickReadInfo(dialog);
  EXPECT_EQ(owner.log, (std::vector<QString>{QStringLiteral("004 - Read Info =>"),
                                             QStringLiteral("code %1").arg(TVX_RESULT_INFO_EMPTY),
                                             QStringLiteral("elapsed since 5000")}));
  EXPECT_TRUE(owner.modalTitles.empty());
  // The library got the dialog's own record, not the window's.
  ASSERT_EQ(owner.readInfoArguments.size(), 1u);
  // The dialog passes its own record: part -1 before any read, and a status cell of its own rather
  // than the owner's.
  const WriterContext& sent = owner.readInfoArguments[0];
  EXPECT_EQ(sent.PartIndex, -1);
  EXPECT_NE(sent.Status, owner.record.Status);
  EXPECT_NE(sent.Status, nullptr);
  EXPECT_EQ(sent.GroupValue[0], 0u);
  EXPECT_EQ(dialog.InformationRecord().PartIndex, -1);
}

TEST_F(ReadInfoTest, PassOpensTheInformationAndKeepsItForTheNextRead) {
  owner.readInfo = AnswerWithProject;
  std::map<int, QString> fields;
  std::map<int, QString> labels;
  std::map<int, bool> boxes;
  std::map<int, bool> hidden;
  // Runs while the information dialog is open, copying what each control shows so the checks can
  // run after it closes.
  owner.onModal = [&](QDialog& d) {
    for (int id : {1124, 1146, 1147, 1148, 1149, 1150, 1151, 1152, 1157, 1158, 1164, 1165})
      fields[id] = FieldText(d, id);
    for (int id : {1133, 1135, 1199, 1200, 1185, 1186, 1189}) labels[id] = LabelText(d, id);
    for (int id : {1142, 1143, 1170, 1171, 1172}) boxes[id] = Checked(d, id);
    for (int id : {1168, 1169, 1178, 1183, 1167, 1177})
      hidden[id] = d.findChild<QWidget*>(QString::number(id))->isHidden();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(TOLVAREX_SCREENSHOT_DIR)));
    EXPECT_TRUE(d.grab().save(QStringLiteral(TOLVAREX_SCREENSHOT_DIR "/read_info.png")));
  };
  COffLineModeDlg dialog(owner);
  ClickReadInfo(dialog);

  EXPECT_EQ(owner.log,
            (std::vector<QString>{QStringLiteral("000 - Read Info =>"), QStringLiteral("Pass"),
                                  QStringLiteral("elapsed since 5000")}));
  EXPECT_EQ(owner.modalTitles, std::vector<QString>{QStringLiteral("Read Info")});
  // Addresses print as 0x and eight hex digits, the checksum as four hex digits and the group
  // value as five; counters print in decimal.
  const std::map<int, QString> expectedFields = {
      {1124, "TQ47R210A4E2"}, {1146, "0x00000000"}, {1147, "4096"},       {1148, "0BEE"},
      {1149, "0x0000FFF0"},   {1150, "SN中"},       {1151, "0x00001234"}, {1152, "0x00001240"},
      {1157, "500"},          {1158, "12"},         {1164, "00123"},      {1165, ""}};
  EXPECT_EQ(fields, expectedFields);
  const std::map<int, QString> expectedLabels = {{1133, "PartNo : "},
                                                 {1135, "Start Address : "},
                                                 {1199, "IWDG_CNT : "},
                                                 {1200, ""},
                                                 {1185, "SWDP"},
                                                 {1186, "IWDGMODE"},
                                                 {1189, ""}};
  EXPECT_EQ(labels, expectedLabels);
  const std::map<int, bool> expectedBoxes = {
      {1142, false}, {1143, true}, {1170, true}, {1171, false}, {1172, true}};
  EXPECT_EQ(boxes, expectedBoxes);
  const std::map<int, bool> expectedHidden = {{1168, true}, {1169, true},  {1178, true},
                                              {1183, true}, {1167, false}, {1177, false}};
  EXPECT_EQ(hidden, expectedHidden);

  // A second read starts from the record the first one filled, so part 1 goes back to the library.
  // The counter has advanced once per read, from 0 to 2.
  ClickReadInfo(dialog);
  ASSERT_EQ(owner.readInfoArguments.size(), 2u);
  EXPECT_EQ(owner.readInfoArguments[1].PartIndex, 1);
  EXPECT_EQ(owner.counter, 2);
}

// With part -1, the name, the group value and the option labels come out empty, while the counter
// still shows 500.
TEST_F(ReadInfoTest, UnknownPartLeavesNameOptionsAndBitsEmpty) {
  owner.language = 1;
  owner.readInfo = [](WriterContext& info) {
    AnswerWithProject(info);
    info.PartIndex = -1;
    return static_cast<int32_t>(TVX_RESULT_SUCCESS);
  };
  std::vector<QString> seen;
  owner.onModal = [&](QDialog& d) {
    seen = {d.windowTitle(),    FieldText(d, 1124), LabelText(d, 1199), FieldText(d, 1164),
            LabelText(d, 1185), FieldText(d, 1157), LabelText(d, 1133)};
    EXPECT_FALSE(Checked(d, 1170));
  };
  COffLineModeDlg dialog(owner);
  ClickReadInfo(dialog);
  EXPECT_EQ(owner.log.at(0), QStringLiteral("000 - 读取设置 =>"));
  EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("读取设置"),
                                        {},
                                        {},
                                        {},
                                        {},
                                        QStringLiteral("500"),
                                        QStringLiteral("芯片型号 : ")}));
}

TEST_F(ReadInfoTest, CloseLeavesTheInformationInEitherLanguage) {
  owner.readInfo = AnswerWithProject;
  for (int language : {0, 1}) {
    owner.language = language;
    QString caption;
    QStringList touched;
    bool closed = false;
    owner.onModal = [&](QDialog& d) {
      auto* close = d.findChild<QPushButton*>(QString::number(ids::kReadInfoClose));
      ASSERT_NE(close, nullptr);
      caption = close->text();
      // The Close button must lie inside the dialog and, with a one-pixel margin, overlap no
      // visible direct child. Each clash is recorded by object name.
      if (!d.rect().contains(close->geometry())) touched << QStringLiteral("cut");
      for (QWidget* other : d.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != close && other->isVisibleTo(&d) &&
            other->geometry().adjusted(-1, -1, 1, 1).intersects(close->geometry())) {
          touched << other->objectName();
        }
      }
      // Shown first, so the click has a visible dialog to hide and a result to set.
      d.show();
      close->click();
      closed = !d.isVisible() && d.result() == QDialog::Rejected;
    };
    COffLineModeDlg dialog(owner);
    ClickReadInfo(dialog);
    EXPECT_EQ(caption, language == 0 ? QStringLiteral("Close") : QStringLiteral("关闭"));
    EXPECT_TRUE(touched.isEmpty()) << touched.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(closed) << "language " << language;
  }
}

// A plain comma list is picked by index: 1 gives the second item, and 3 is past the end, so the
// text is empty. The ISP-IAP-SET names yield a size in k for the values shown, and SET09 gives
// nothing for 3.
TEST(OptionGroupItemText, ListItemOrMemorySize) {
  struct Case {
    const char* name;
    const char* items;
    uint32_t value;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"LVR", "2.0V,2.5V,3.0V", 1, "2.5V"},      {"LVR", "2.0V,2.5V,3.0V", 3, ""},
      {"ISP-memory", "ISP-IAP-SET01", 4, "4 k"}, {"IAP-memory", "ISP-IAP-SET02", 3, "1.5 k"},
      {"IAP-memory", "ISP-IAP-SET09", 3, ""},
  };
  for (const Case& c : cases) {
    const BodyGroup group{c.name, c.items, 0};
    EXPECT_EQ(OptionGroupItemText(group, c.value), QString::fromUtf8(c.expected))
        << c.name << " " << c.items << " " << c.value;
  }
}

}  // namespace
}  // namespace tolvarex::app
