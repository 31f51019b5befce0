/*
 * Drives the offline-mode settings dialog through real Qt input (keystrokes, pastes, focus changes
 * and button clicks) and checks both the widgets and the record held by a fake owner, whose beep
 * count and language the dialog reads. Each fixture builds a fresh owner, and Open() replaces any
 * earlier dialog, so a test can reopen to see what the record kept. Controls are found by object
 * name, which is their decimal control id. The record is written as each key arrives, so values
 * survive Cancel. Tests that move focus or raise tips first need the window exposed and active.
 */
#include "offline_mode_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QtTest/QTest>
#include <memory>
#include <vector>

#include "control_ids.h"
#include "fake_offline_owner.h"

namespace tolvarex::app {
namespace {

// A tip takes a moment to go.
void HideTip() {
  QToolTip::hideText();
  // Waits until the tip is really gone, so a later isVisible check sees only a tip raised by the
  // next keystroke.
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
}

// Key by key, as a keyboard or an input method delivers text; QTest::keyClicks takes ASCII only.
void TypeText(QWidget* widget, const QString& text) {
  // toUcs4 walks whole code points, so a character outside the basic plane still arrives as one
  // event carrying its full text.
  for (const char32_t c : text.toUcs4()) {
    const QString one = QString::fromUcs4(&c, 1);
    // ASCII letters go as their upper-case key code, the way Qt numbers letter keys. Anything else
    // uses the code point itself as the key, and the dialog acts on the event text.
    const int key = c < 0x80 ? QChar(c).toUpper().unicode() : static_cast<int>(c);
    QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(key), one, Qt::NoModifier);
  }
}

class OffLineModeDlgTest : public testing::Test {
 protected:
  // Opens the dialog as the program does: construction, then the posted click.
  COffLineModeDlg& Open() {
    // Assigning the pointer destroys any dialog from an earlier Open, so each reopen starts from
    // the owner's record alone.
    dialog = std::make_unique<COffLineModeDlg>(owner);
    dialog->show();
    // Delivers the posted events, among them the click the dialog posts at start-up, before the
    // test looks at any widget.
    QCoreApplication::processEvents();
    return *dialog;
  }
  // Focus moves only inside the active window.
  [[nodiscard]] bool Activate() {
    if (!QTest::qWaitForWindowExposed(dialog.get())) return false;
    dialog->activateWindow();
    return QTest::qWaitForWindowActive(dialog.get());
  }
  // Each control's object name is its decimal control id. findChild returns null for an absent id,
  // and these helpers pass that on unchecked.
  QLineEdit* Edit(int id) const { return dialog->findChild<QLineEdit*>(QString::number(id)); }
  QCheckBox* Box(int id) const { return dialog->findChild<QCheckBox*>(QString::number(id)); }
  QPushButton* Button(int id) const { return dialog->findChild<QPushButton*>(QString::number(id)); }
  // Empties the field, then types key by key, so every intermediate value goes through the
  // dialog's per-keystroke handling.
  void Type(int id, const QString& text) {
    Edit(id)->clear();
    QTest::keyClicks(Edit(id), text);
  }

  FakeOfflineOwner owner;
  std::unique_ptr<COffLineModeDlg> dialog;
};

// One address scenario: input is what is typed or pasted, end is the end-address field after
// leaving, stored is the record's SerialAddress, and beeps is how many the leaving produced.
struct AddressCase {
  const char* name;
  bool paste;
  const char* input;
  const char* typed;  // the field before it is left: every digit kept
  const char* shown;  // after it is left
  const char* end;
  uint32_t stored;
  int beeps;
};

// A 64 KB part with 256-byte pages. The record holds the corrected address from the first
// keystroke on, so a download never takes one that breaks a rule; the field keeps what was
// typed until it is left.
TEST_F(OffLineModeDlgTest, StartAddressIsCorrectedWhenTheFieldIsLeft) {
  // The expected values give a 16-byte block, with end = start + 0xF. 0x1F8 + 0xF = 0x207 passes
  // the page end at 0x200, so the start drops to 0x1F0. 0x102 becomes 0x100, while 0x14 and 0x1AB0
  // stand. An empty field reads as 0 with no beep.
  const std::vector<AddressCase> cases = {
      {"end of flash typed key by key", false, "0000FFF0", "0000FFF0", "0000FFF0", "0000FFFF",
       0xFFF0, 0},
      {"pasted past the flash", true, "0000FFFF", "0000FFFF", "0000FFF0", "0000FFFF", 0xFFF0, 1},
      {"seven digits crossing a page", false, "0000FFF", "0000FFF", "00000FF0", "00000FFF", 0xFF0,
       1},
      {"crossing the page end at 0x200", false, "000001F8", "000001F8", "000001F0", "000001FF",
       0x1F0, 1},
      {"unaligned at the eighth digit", false, "00000102", "00000102", "00000100", "0000010F",
       0x100, 1},
      {"unaligned and short", false, "102", "102", "00000100", "0000010F", 0x100, 1},
      {"typed in lower case", false, "00001ab0", "00001AB0", "00001AB0", "00001ABF", 0x1AB0, 0},
      {"letters past f are dropped", false, "0000x1g4z", "000014", "00000014", "00000023", 0x14, 0},
      {"empty", false, "", "", "00000000", "0000000F", 0, 0},
  };
  // Bit 0 turns the serial fields on; without it the address field would be disabled.
  owner.record.SerialFlags = 0x01;
  Open();
  ASSERT_TRUE(Activate());
  QLineEdit* field = Edit(ids::kSerialStart);
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Focus is awaited rather than assumed, since it moves only once the window system reports it.
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);  // as the operator empties it
    const int before = owner.beeps;
    // A paste delivers the whole text in one edit, so 0000FFFF never passes through shorter
    // values.
    if (c.paste) {
      QGuiApplication::clipboard()->setText(QString::fromLatin1(c.input));
      field->paste();
    } else {
      QTest::keyClicks(field, QString::fromLatin1(c.input));
    }
    // While the field holds focus nothing is rewritten and no beep sounds, yet the record already
    // carries the corrected value.
    EXPECT_EQ(field->text(), QString::fromLatin1(c.typed));
    EXPECT_EQ(owner.record.SerialAddress, c.stored);
    EXPECT_EQ(owner.beeps, before);
    // Moving focus to another field counts as leaving: the shown text is corrected and padded to
    // eight digits, and a beep marks each correction.
    Edit(ids::kSerialNumber)->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->hasFocus(); }));
    EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(Edit(ids::kSerialEnd)->text(), QString::fromLatin1(c.end));
    EXPECT_EQ(owner.record.SerialAddress, c.stored);
    EXPECT_EQ(owner.beeps - before, c.beeps);
  }
}

// Clicking OK while the start address still has focus applies the same correction before the
// dialog accepts: 0x1FA becomes 0x1F0, with one beep.
TEST_F(OffLineModeDlgTest, OkCorrectsTheStartAddressStillBeingTyped) {
  owner.record.SerialFlags = 0x01;
  Open();
  Type(ids::kSerialStart, QStringLiteral("000001FA"));
  EXPECT_EQ(owner.beeps, 0);
  Button(1)->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(Edit(ids::kSerialStart)->text(), QStringLiteral("000001F0"));
  EXPECT_EQ(owner.record.SerialAddress, 0x1F0u);
  EXPECT_EQ(owner.beeps, 1);
}

// A stored address that breaks a rule is corrected once when the dialog opens, with one beep, and
// written back. The serial text stops at the first 0xFF, so the X after it never shows.
TEST_F(OffLineModeDlgTest, OpensWithTheRecordAndCorrectsAStoredAddressOnce) {
  owner.record.MaxCounter = 1234;
  // 0x03 sets both bits, enable and auto-increment. Each shows as a checked box, and the value is
  // left as it was.
  owner.record.SerialFlags = 0x03;
  owner.record.SerialNumber = 0xABC;
  owner.record.SerialAddress = 0x1F8;
  const uint8_t sn[12] = {'S', 'N', 0xFF, 'X', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::copy(std::begin(sn), std::end(sn), owner.record.SerialString);
  Open();
  EXPECT_EQ(Edit(ids::kMaxCounter)->text(), QStringLiteral("1234"));
  EXPECT_EQ(Edit(ids::kSerialString)->text(), QStringLiteral("SN"));
  EXPECT_EQ(Edit(ids::kSerialNumber)->text(), QStringLiteral("00000ABC"));
  EXPECT_EQ(Edit(ids::kSerialStart)->text(), QStringLiteral("000001F0"));
  EXPECT_EQ(Edit(ids::kSerialEnd)->text(), QStringLiteral("000001FF"));
  EXPECT_EQ(owner.beeps, 1);
  EXPECT_EQ(owner.record.SerialAddress, 0x1F0u);
  EXPECT_TRUE(Box(ids::kSerialEnable)->isChecked());
  EXPECT_TRUE(Box(ids::kSerialAutoIncrement)->isChecked());
  EXPECT_EQ(owner.record.SerialFlags, 0x03);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Off-Line Mode setting"));
}

// Each keystroke is checked against 65535. Typing 70000 passes 7, 70, 700 and 7000 unchanged, and
// only the fifth key clamps, so the count ends at one beep.
TEST_F(OffLineModeDlgTest, MaxCounterAboveTheLimitBecomes65535WithABeep) {
  Open();
  Type(ids::kMaxCounter, QStringLiteral("6553"));
  EXPECT_EQ(owner.record.MaxCounter, 6553);
  EXPECT_EQ(owner.beeps, 0);
  // After 6553, a further 0 gives 65530, which is still in range.
  QTest::keyClicks(Edit(ids::kMaxCounter), QStringLiteral("0"));  // 65530
  Edit(ids::kMaxCounter)->clear();
  QTest::keyClicks(Edit(ids::kMaxCounter), QStringLiteral("70000"));
  EXPECT_EQ(Edit(ids::kMaxCounter)->text(), QStringLiteral("65535"));
  EXPECT_EQ(owner.record.MaxCounter, 65535);
  EXPECT_EQ(owner.beeps, 1);
  QTest::keyClicks(Edit(ids::kMaxCounter), QStringLiteral("a-"));  // not digits: refused
  EXPECT_EQ(Edit(ids::kMaxCounter)->text(), QStringLiteral("65535"));
}

// Letters past f are dropped and lower case goes up, so 12g3aF is stored as 0x123AF. The field
// shows it unpadded until reopened, then as eight digits.
TEST_F(OffLineModeDlgTest, SerialTextAndNumberAreStoredAsTypedAndShownAgainOnReopen) {
  owner.record.SerialFlags = 0x01;
  Open();
  Type(ids::kSerialString, QStringLiteral("SN"));
  Type(ids::kSerialNumber, QStringLiteral("12g3aF"));
  // The serial string is 12 bytes: the typed bytes, then 0xFF in every unused byte.
  const std::vector<uint8_t> expected = {0x53, 0x4E, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(std::begin(owner.record.SerialString),
                                 std::end(owner.record.SerialString)),
            expected);
  EXPECT_EQ(Edit(ids::kSerialNumber)->text(), QStringLiteral("123AF"));
  EXPECT_EQ(owner.record.SerialNumber, 0x123AFu);
  // Sixteen letters keep only the first twelve, the record's size.
  Type(ids::kSerialString, QStringLiteral("ABCDEFGHIJKLMNOP"));
  EXPECT_EQ(Edit(ids::kSerialString)->text(), QStringLiteral("ABCDEFGHIJKL"));
  Type(ids::kSerialString, QStringLiteral("SN"));

  // Rejecting keeps the record, so the reopened dialog reads back what was typed.
  dialog->reject();
  Open();
  EXPECT_EQ(Edit(ids::kSerialString)->text(), QStringLiteral("SN"));
  EXPECT_EQ(Edit(ids::kSerialNumber)->text(), QStringLiteral("000123AF"));
}

// The program's code page is CP936: two bytes for a Chinese character or an accented letter,
// no code at all for Thai. What it cannot hold is refused at the keystroke with a tip.
TEST_F(OffLineModeDlgTest, SerialStringRefusesWhatTheCodePageCannotHold) {
  owner.record.SerialFlags = 0x01;
  Open();
  ASSERT_TRUE(Activate());
  QLineEdit* field = Edit(ids::kSerialString);
  field->setFocus();
  // Each character outside ASCII here takes two bytes in this code page, so the string so far is 2
  // + 2 = 4 of 12 bytes.
  TypeText(field, QStringLiteral("SN中"));
  EXPECT_FALSE(QToolTip::isVisible());
  // A character with no code in the code page is refused at the keystroke, and a tip explains why.
  TypeText(field, QStringLiteral("ก"));
  EXPECT_EQ(field->text(), QStringLiteral("SN中"));
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(),
            QStringLiteral("This character cannot be stored in the serial string"));
  HideTip();

  // Two bytes each bring the count to 4 + 2 + 6 = 12, the full record, with no tip.
  TypeText(field, QStringLiteral("é中中中"));
  EXPECT_EQ(field->text(), QStringLiteral("SN中é中中中"));
  EXPECT_FALSE(QToolTip::isVisible());
  // Language 1 switches the tip text, as the next check shows.
  owner.language = 1;
  TypeText(field, QStringLiteral("A"));  // the thirteenth byte
  EXPECT_EQ(field->text(), QStringLiteral("SN中é中中中"));
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("序列号字符串最多12个字节"));
  HideTip();

  // All twelve bytes hold text, so no 0xFF marks an end.
  const std::vector<uint8_t> expected = {0x53, 0x4E, 0xD6, 0xD0, 0xA8, 0xA6,
                                         0xD6, 0xD0, 0xD6, 0xD0, 0xD6, 0xD0};
  EXPECT_EQ(std::vector<uint8_t>(std::begin(owner.record.SerialString),
                                 std::end(owner.record.SerialString)),
            expected);
  dialog->reject();
  Open();
  // On reopen the twelve bytes are read back through the same code page.
  EXPECT_EQ(Edit(ids::kSerialString)->text(), QStringLiteral("SN中é中中中"));
}

// The dialog takes the owner's code page, the one the library is handed.
TEST(OffLineModeDlgCodePage, SerialStringFollowsTheOwnersCodePage) {
  // Overrides the code page the dialog asks its owner for.
  struct Cp1252Owner : FakeOfflineOwner {
    std::string AnsiCodePage() const override { return "CP1252"; }
  } owner;
  owner.record.SerialFlags = 0x01;
  COffLineModeDlg dialog(owner);
  auto* field = dialog.findChild<QLineEdit*>(QString::number(ids::kSerialString));
  TypeText(field, QStringLiteral("é€ÿ"));  // 0xFF would end the text
  EXPECT_EQ(field->text(), QStringLiteral("é€"));
  // The two accepted characters take one byte each in this code page, and the third byte is the
  // 0xFF fill.
  EXPECT_EQ(owner.record.SerialString[0], 0xE9);
  EXPECT_EQ(owner.record.SerialString[1], 0x80);
  EXPECT_EQ(owner.record.SerialString[2], 0xFF);
  // The refused character raised a tip, which would otherwise linger into later tests.
  HideTip();
}

// Unchecking enable disables the five serial controls and clears only bit 0, so 0x03 becomes 0x02,
// while the counter and serial number stay.
TEST_F(OffLineModeDlgTest, EnableSerialNumberControlsTheSerialFieldsAndBitZeroOnly) {
  owner.record.SerialFlags = 0x03;
  owner.record.MaxCounter = 10;
  owner.record.SerialNumber = 0x55;
  Open();
  const std::vector<int> serialFields = {ids::kSerialAutoIncrement, ids::kSerialString,
                                         ids::kSerialNumber, ids::kSerialStart, ids::kSerialEnd};
  for (int id : serialFields)
    EXPECT_TRUE(dialog->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;

  QTest::mouseClick(Box(ids::kSerialEnable), Qt::LeftButton);
  EXPECT_FALSE(Box(ids::kSerialEnable)->isChecked());
  for (int id : serialFields)
    EXPECT_FALSE(dialog->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
  EXPECT_EQ(owner.record.SerialFlags, 0x02);
  EXPECT_EQ(owner.record.MaxCounter, 10);
  EXPECT_EQ(owner.record.SerialNumber, 0x55u);
  EXPECT_EQ(owner.record.SerialAddress, 0xFFF0u);
  EXPECT_TRUE(Edit(ids::kMaxCounter)->isEnabled());

  // Re-enabling sets bit 0 again, and clicking auto-increment clears bit 1, leaving 0x01.
  QTest::mouseClick(Box(ids::kSerialEnable), Qt::LeftButton);
  QTest::mouseClick(Box(ids::kSerialAutoIncrement), Qt::LeftButton);
  EXPECT_EQ(owner.record.SerialFlags, 0x01);
  EXPECT_TRUE(Edit(ids::kSerialStart)->isEnabled());
}

TEST_F(OffLineModeDlgTest, WithoutCodeOnlyReadInfoAndCancelAreOffered) {
  // With no code loaded, OK (id 1) and every setting are disabled; Cancel (id 2) and Read Info
  // stay usable.
  owner.codeLoaded = false;
  Open();
  for (int id : {1, ids::kMaxCounter, ids::kSerialEnable, ids::kSerialAutoIncrement,
                 ids::kSerialString, ids::kSerialNumber, ids::kSerialStart, ids::kSerialEnd}) {
    EXPECT_FALSE(dialog->findChild<QWidget*>(QString::number(id))->isEnabled()) << id;
  }
  EXPECT_TRUE(Button(2)->isEnabled());
  EXPECT_TRUE(Button(ids::kReadInfo)->isEnabled());

  // A stored enabled serial number wakes its fields again through the posted click; OK stays off.
  owner.record.SerialFlags = 0x01;
  Open();
  EXPECT_TRUE(Edit(ids::kSerialStart)->isEnabled());
  EXPECT_FALSE(Edit(ids::kMaxCounter)->isEnabled());
  EXPECT_FALSE(Button(1)->isEnabled());
}

// The record is written per keystroke, so Cancel does not undo 300 or 0x8000.
TEST_F(OffLineModeDlgTest, CancelKeepsWhatWasTyped) {
  owner.record.SerialFlags = 0x01;
  Open();
  Type(ids::kMaxCounter, QStringLiteral("300"));
  Type(ids::kSerialStart, QStringLiteral("00008000"));
  QTest::mouseClick(Button(2), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_EQ(owner.record.MaxCounter, 300);
  EXPECT_EQ(owner.record.SerialAddress, 0x8000u);

  // Cancelled while an address that breaks a rule is still being typed: the record keeps it
  // corrected, since the next download uses it.
  Open();
  // 0x8002 is corrected to 0x8000 in the record while still in the field, so rejecting keeps a
  // valid address.
  Type(ids::kSerialStart, QStringLiteral("00008002"));
  dialog->reject();
  EXPECT_EQ(owner.record.SerialAddress, 0x8000u);

  // Reopening with valid values lets OK accept.
  Open();
  QTest::mouseClick(Button(1), Qt::LeftButton);
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

// Language 1 gives the Chinese captions; the screenshot then uses the English dialog with both
// serial bits set.
TEST_F(OffLineModeDlgTest, ChineseCaptionsAndScreenshot) {
  owner.language = 1;
  Open();
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("脱机模式设置"));
  EXPECT_EQ(Box(ids::kSerialAutoIncrement)->text(), QStringLiteral("数字部份自动递增"));
  EXPECT_EQ(Button(ids::kReadInfo)->text(), QStringLiteral("读取设置"));

  owner.language = 0;
  owner.record.SerialFlags = 0x03;
  owner.record.MaxCounter = 500;
  owner.record.SerialNumber = 0x1001;
  const char sn[] = "SN-2026";
  std::copy(sn, sn + 7, owner.record.SerialString);
  Open();
  // TOLVAREX_SCREENSHOT_DIR is a string macro joined with the file name below. The directory is
  // created if missing.
  ASSERT_TRUE(QDir().mkpath(QStringLiteral(TOLVAREX_SCREENSHOT_DIR)));
  const QString path = QStringLiteral(TOLVAREX_SCREENSHOT_DIR "/offline_settings.png");
  ASSERT_TRUE(dialog->grab().save(path));
  // More than 1000 bytes shows the saved grab holds an image rather than an empty file.
  EXPECT_GT(QFileInfo(path).size(), 1000);
}

}  // namespace
}  // namespace tolvarex::app
