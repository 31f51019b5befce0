// The customer string dialog, the ISP loader dialog and the insertion command behind it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/catalogue.h"
#include "customer_setting_dlg.h"
#include "form_fixtures.h"
#include "host/embedded_data.h"
#include "insert_isp_command.h"
#include "insert_isp_dlg.h"
#include "project/isp_insertion.h"

namespace tolvarex::app {
namespace {

// Finds a control by the dialog id used as its object name, searching only direct children; when
// no such child exists the result is nullptr, which the caption test relies on for id 2.
template <class W>
W* Control(QWidget& d, int id) {
  return d.findChild<W*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Each character as one key press that types it, as a keyboard or an input method would.
void Type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    // Printable ASCII is sent under the Qt::Key code of its upper-case form, so 'b' becomes 0x42,
    // Qt::Key_B, while the event text stays "b"; anything from 0x80 up, such as é, carries only
    // its text with Key_unknown.
    const auto key =
        c.unicode() < 0x80 ? static_cast<Qt::Key>(c.toUpper().unicode()) : Qt::Key_unknown;
    // Click sends a press and a release, so the widget handles each character's text once.
    QTest::sendKeyEvent(QTest::Click, w, key, QString(c), Qt::NoModifier);
  }
}

// Copies every byte of the fixed array, padding included, so a comparison with Padded() also
// checks that the tail stayed 0xFF.
std::vector<uint8_t> Customer(const WriterContext& r) {
  return {std::begin(r.CustomerString), std::end(r.CustomerString)};
}

// Builds the 16-byte form the record keeps: the text at the front and every unused byte 0xFF, so
// Padded("AB") is 'A', 'B' and fourteen 0xFF. The text must not exceed 16 characters.
std::vector<uint8_t> Padded(std::string_view text) {
  std::vector<uint8_t> bytes(16, 0xFF);
  std::copy(text.begin(), text.end(), bytes.begin());
  return bytes;
}

// ---- CCustomerSettingDlg ------------------------------------------------------------------

TEST(CustomerSettingDlg, TextsInBothLanguages) {
  // One zeroed record serves both dialogs, because these checks only read captions.
  WriterContext record{};
  // Languages 0 and 1 select the two caption sets, and the label repeats the window title followed
  // by " : ".
  for (const auto& [language, caption, ok] :
       {std::tuple{0, "Customer string", "OK"}, std::tuple{1, "自定义字符串", "确定"}}) {
    CCustomerSettingDlg d(record, language);
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8(caption));
    EXPECT_EQ(Control<QLabel>(d, 1213)->text(), QString::fromUtf8(caption) + QStringLiteral(" : "));
    EXPECT_EQ(Control<QPushButton>(d, 1)->text(), QString::fromUtf8(ok));
    EXPECT_EQ(Control<QPushButton>(d, 2), nullptr);  // closing the window cancels
  }
}

// The field shows the bytes up to the first 0xFF and nothing after it, even when later bytes are
// printable: 'A', 'B', 0xFF, 'C', 'D' shows "AB". Sixteen bytes with no 0xFF are all shown.
TEST(CustomerSettingDlg, StartsWithTheBytesBeforeTheFirst0xFF) {
  const struct {
    std::vector<uint8_t> bytes;
    const char* shown;
  } cases[] = {
      {Padded("ABC"), "ABC"},
      {Padded(""), ""},
      {Padded("0123456789ABCDEF"), "0123456789ABCDEF"},
      {{'A', 'B', 0xFF, 'C', 'D', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       "AB"},
  };
  for (const auto& c : cases) {
    WriterContext record{};
    // All 16 bytes of the case go into the record before the dialog reads it.
    std::copy(c.bytes.begin(), c.bytes.end(), record.CustomerString);
    CCustomerSettingDlg d(record, 0);
    EXPECT_EQ(Control<QLineEdit>(d, 1124)->text(), QString::fromLatin1(c.shown));
    // Opening alone changes nothing.
    EXPECT_EQ(Customer(record), c.bytes);
  }
}

// Characters outside 33..126 are dropped as they are typed, and the record is rewritten at each
// change, not only on OK.
TEST(CustomerSettingDlg, TypingKeepsCodes33To126AndBackspaceAtMost16) {
  WriterContext record{};
  std::fill(std::begin(record.CustomerString), std::end(record.CustomerString), 0xFF);
  CCustomerSettingDlg d(record, 0);
  d.show();
  auto* edit = Control<QLineEdit>(d, 1124);
  // Space (32), é and tab are outside the range, so of the eight characters only "Ab1~!" remain,
  // and the record gets them padded with 0xFF.
  Type(edit, QStringLiteral("Ab 1~\u00e9\t!"));
  EXPECT_EQ(edit->text(), QStringLiteral("Ab1~!"));
  EXPECT_EQ(Customer(record), Padded("Ab1~!"));

  // Backspace shortens the record too: the freed byte goes back to 0xFF.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(Customer(record), Padded("Ab1~"));

  // Four characters are already there, so only the first twelve of the twenty typed fit
  // ("0123456789AB"), and the rest are refused at the 16-character limit.
  Type(edit, QStringLiteral("0123456789ABCDEFGHIJ"));
  EXPECT_EQ(edit->text(), QStringLiteral("Ab1~0123456789AB"));
  EXPECT_EQ(Customer(record), Padded("Ab1~0123456789AB"));

  // What a paste brings in is filtered the same way.
  edit->clear();
  edit->insert(QStringLiteral("a b\u4e2dc"));
  EXPECT_EQ(edit->text(), QStringLiteral("abc"));
  EXPECT_EQ(Customer(record), Padded("abc"));
}

// A stored string holding a space is shown and kept as it is; only the first edit filters the
// whole text, so typing C after "A B" yields "ABC".
TEST(CustomerSettingDlg, LoadedStringOutsideTheRangeIsShownUntilTheFirstEdit) {
  WriterContext record{};
  std::copy_n(Padded("A B").begin(), 16, record.CustomerString);
  CCustomerSettingDlg d(record, 0);
  d.show();
  auto* edit = Control<QLineEdit>(d, 1124);
  EXPECT_EQ(edit->text(), QStringLiteral("A B"));
  EXPECT_EQ(Customer(record), Padded("A B"));
  // Moves the cursor to the end without selecting, so the typed C is appended instead of replacing
  // text.
  edit->end(false);
  Type(edit, QStringLiteral("C"));
  EXPECT_EQ(edit->text(), QStringLiteral("ABC"));
  EXPECT_EQ(Customer(record), Padded("ABC"));
}

// Edits reach the record as they happen, so Cancel keeps them: typing X after "OLD" and then
// rejecting leaves "OLDX".
TEST(CustomerSettingDlg, RecordFollowsTheEditEvenWithoutOk) {
  WriterContext record{};
  std::copy_n(Padded("OLD").begin(), 16, record.CustomerString);
  CCustomerSettingDlg d(record, 0);
  d.show();
  Type(Control<QLineEdit>(d, 1124), QStringLiteral("X"));
  d.reject();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(Customer(record), Padded("OLDX"));
}

// ---- CInsertISPDlg ------------------------------------------------------------------------

class InsertIspDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 0xFF and an empty name mark the record as untouched, so the tests can tell whether the
    // dialog wrote to it.
    record.IspSource = 0xFF;
    std::strcpy(record.IspName, "");
  }
  QRadioButton* Radio(CInsertISPDlg& d, int id) { return Control<QRadioButton>(d, id); }

  WriterContext record{};
  // Supplies queued answers to file dialogs and records the filters they were asked with.
  ScriptedUiServices ui;
};

TEST_F(InsertIspDlgTest, TextsInBothLanguages) {
  for (const auto& [language, caption, own, user, load, ok, cancel] :
       {std::tuple{0, "Insert ISP-code", "Ardvelt default ISP code", "User-defined ISP code",
                   "Load File", "OK", "Cancel"},
        std::tuple{1, "插入ISP代码", "Ardvelt提供的ISP代码", "用户自定义的ISP代码", "打开文件",
                   "确定", "取消"}}) {
    CInsertISPDlg d(record, language, ui);
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8(caption));
    EXPECT_EQ(Radio(d, 1104)->text(), QString::fromUtf8(own));
    EXPECT_EQ(Radio(d, 1105)->text(), QString::fromUtf8(user));
    EXPECT_EQ(Control<QPushButton>(d, 1107)->text(), QString::fromUtf8(load));
    EXPECT_EQ(Control<QPushButton>(d, 1)->text(), QString::fromUtf8(ok));
    EXPECT_EQ(Control<QPushButton>(d, 2)->text(), QString::fromUtf8(cancel));
  }
}

// Opening selects the default code and disables Load File; the button then follows whichever radio
// is checked.
TEST_F(InsertIspDlgTest, DefaultCodeChosenOnOpeningAndLoadFileFollowsTheRadios) {
  CInsertISPDlg d(record, 0, ui);
  d.show();
  auto* load = Control<QPushButton>(d, 1107);
  EXPECT_TRUE(Radio(d, 1104)->isChecked());
  EXPECT_FALSE(load->isEnabled());
  Radio(d, 1105)->click();
  EXPECT_TRUE(load->isEnabled());
  Radio(d, 1104)->click();
  EXPECT_FALSE(load->isEnabled());

  // Accepting with the default code writes source 0 and the fixed name "Default ISP".
  Control<QPushButton>(d, 1)->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(record.IspSource, 0);
  EXPECT_STREQ(record.IspName, "Default ISP");
}

// With the user-defined radio but no path, OK is refused: the dialog stays visible, its result is
// still 0 and the record keeps 0xFF.
TEST_F(InsertIspDlgTest, UserFileNeedsAChosenPath) {
  CInsertISPDlg d(record, 0, ui);
  d.show();
  Radio(d, 1105)->click();
  Control<QPushButton>(d, 1)->click();
  EXPECT_EQ(d.result(), 0);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(record.IspSource, 0xFF);

  // Two queued answers: the empty string acts as a cancelled file dialog and the second as a
  // chosen file.
  ui.openAnswers << QString() << QStringLiteral("/opt/loaders/isp.hex");
  Control<QPushButton>(d, 1107)->click();  // cancelled
  // The cancelled choice writes nothing into field 1026.
  EXPECT_TRUE(Control<QLineEdit>(d, 1026)->text().isEmpty());
  Control<QPushButton>(d, 1107)->click();
  EXPECT_EQ(Control<QLineEdit>(d, 1026)->text(), QStringLiteral("/opt/loaders/isp.hex"));
  // The path field is read-only, so a path can only come from the file dialog.
  EXPECT_TRUE(Control<QLineEdit>(d, 1026)->isReadOnly());
  EXPECT_EQ(ui.openFilters.value(0),
            QStringLiteral("Inter Hex/Binary (*.hex *.bin);;All Files (*)"));

  // With a path present OK is accepted, and it writes source 1 with the full path as the name.
  Control<QPushButton>(d, 1)->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(record.IspSource, 1);
  EXPECT_STREQ(record.IspName, "/opt/loaders/isp.hex");
}

// Cancel leaves both fields as SetUp set them, 0xFF and empty.
TEST_F(InsertIspDlgTest, CancelWritesNothing) {
  CInsertISPDlg d(record, 0, ui);
  Control<QPushButton>(d, 2)->click();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(record.IspSource, 0xFF);
  EXPECT_STREQ(record.IspName, "");
}

// ---- Insert ISP-code command --------------------------------------------------------------

constexpr uint32_t kFlash = 65536;

// The shipped row 0 with an "ISP-memory" group in slot 1 and "BOOT_MS" in slot 3; the export
// reads only the shipped catalogue, so the stand-in goes through the export's own insertion.
PartRow RowWithIspGroup(const char* items) {
  // Starts from the first shipped row so every other group and bit stays as shipped. The items
  // string chooses the page size used for the loader: in the tests below, "ISP-IAP-SET01" gives 1
  // KiB pages and "ISP-IAP-SET02" gives 512-byte pages.
  PartRow row = PartRows()[0];
  row.Groups[1] = PartGroup{"ISP-memory", 1, 0x0F000000, items};
  row.Groups[3] = PartGroup{"BOOT_MS", 0, 0x00000010, "0,1"};
  return row;
}

// A loader of the shipped default's size without the stand-in tag, as the vendor's would be:
// the library refuses to place a stand-in.
const std::vector<uint8_t>& VendorLikeLoader() {
  // Built once on first use: 1876 bytes where byte i is the low eight bits of i * 37 + 11, so the
  // contents vary and a misplaced copy fails std::equal.
  static const std::vector<uint8_t> loader = [] {
    std::vector<uint8_t> bytes(1876);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
  }();
  return loader;
}

// Answers only the "ISPCode" resource type, with the same bytes for any id; every other type is
// absent.
std::optional<std::span<const uint8_t>> VendorLikeResources(std::string_view type, uint32_t) {
  if (type != "ISPCode") return std::nullopt;
  return std::span<const uint8_t>(VendorLikeLoader());
}

// The returned inserter holds row by reference, so row must outlive every call made through it;
// each call places the loader through InsertIspLoader using these resources.
IspInserter StandIn(const PartRow& row) {
  return [&row](WriterContext* ctx) { return InsertIspLoader(row, *ctx, VendorLikeResources); };
}

// A copy of the same bytes the resources hand out, kept for comparison with the result.
std::vector<uint8_t> DefaultLoader() { return VendorLikeLoader(); }

class InsertIspCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Group 0 carries a value that must survive insertion, and group 1 starts at 1 so that any
    // change by the command shows.
    record.PartIndex = 0;
    record.IspSource = 0;
    std::strcpy(record.IspName, "Default ISP");
    record.GroupValue[0] = 0x12345;
    record.GroupValue[1] = 1;
  }
  WriterContext record{};
};

TEST_F(InsertIspCommand, DefaultLoaderIntoAnEmptyBufferLandsAt0xF800) {
  const PartRow row = RowWithIspGroup("ISP-IAP-SET01");
  const std::vector<uint8_t> loader = DefaultLoader();
  ASSERT_EQ(loader.size(), 1876u);

  const IspInsertResult r = InsertIspCode(record, kFlash, {}, StandIn(row));
  ASSERT_EQ(r.code, TVX_RESULT_SUCCESS);
  // 1876 bytes need two 1 KiB pages, so the loader starts 2 × 1024 before the 64 KiB end: 65536 −
  // 2048 = 0xF800. Everything before it is filled with 0xFF.
  ASSERT_EQ(r.buffer.size(), 0xF800u + 1876u);
  EXPECT_TRUE(std::all_of(r.buffer.begin(), r.buffer.begin() + 0xF800,
                          [](uint8_t b) { return b == 0xFF; }));
  EXPECT_TRUE(std::equal(loader.begin(), loader.end(), r.buffer.begin() + 0xF800));
  EXPECT_EQ(r.filePath, QStringLiteral("Default ISP"));
  EXPECT_STREQ(record.IspName, "Default ISP");
  EXPECT_EQ(record.GroupValue[1], 2u);  // two pages of 1 KiB
  EXPECT_EQ(record.GroupValue[3], 1u);  // boot selection
  EXPECT_EQ(record.GroupValue[0], 0x12345u);
  // The record's image length tracks the new buffer, while its data pointer stays null.
  EXPECT_EQ(record.ImageLength, r.buffer.size());
  EXPECT_EQ(record.ImageData, nullptr);
}

// A caller's buffer is kept at the start and reported as a mixed file; the gap after it up to the
// loader is 0xFF, as the byte at 0x100 shows.
TEST_F(InsertIspCommand, IntoANonEmptyBufferItIsAMixedFile) {
  const PartRow row = RowWithIspGroup("ISP-IAP-SET02");
  const std::vector<uint8_t> buffer(0x100, 0x11);
  const IspInsertResult r = InsertIspCode(record, kFlash, buffer, StandIn(row));
  ASSERT_EQ(r.code, TVX_RESULT_SUCCESS);
  EXPECT_EQ(r.filePath, QStringLiteral("Mixed file"));
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), r.buffer.begin()));
  EXPECT_EQ(r.buffer[0x100], 0xFF);
  // With 512-byte pages, 1876 bytes take four pages, again 2048 bytes, so the loader still starts
  // at 0xF800.
  EXPECT_EQ(r.buffer.size(), 0xF800u + 1876u);
  EXPECT_EQ(record.GroupValue[1], 4u);  // four pages of 512 bytes
}

// A user file is read from the path in IspName. On success the name is cut to what follows the
// last '/' or '\', and its 600 bytes fit one 1 KiB page, so they start at kFlash − 1024.
TEST_F(InsertIspCommand, UserFileKeepsOnlyItsNameAfterEitherSeparator) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A name that holds backslashes: on this system they are ordinary characters of the name,
  // and the command still keeps only what follows the last one.
  const QString path = dir.filePath(QStringLiteral("C:\\loaders\\isp.bin"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(600, '\x5A'));
  file.close();
  const PartRow row = RowWithIspGroup("ISP-IAP-SET01");
  const struct {
    QString name;
    const char* kept;
  } cases[] = {{path, "isp.bin"}, {dir.filePath(QStringLiteral("plain.bin")), "plain.bin"}};
  // Gives the second case a file with the same 600 bytes.
  QFile::copy(path, dir.filePath(QStringLiteral("plain.bin")));
  for (const auto& c : cases) {
    // Each case works on its own copy of the fixture record.
    WriterContext r = record;
    r.IspSource = 1;
    std::strcpy(r.IspName, c.name.toUtf8().constData());
    const IspInsertResult result = InsertIspCode(r, kFlash, {}, StandIn(row));
    ASSERT_EQ(result.code, TVX_RESULT_SUCCESS) << c.kept;
    EXPECT_STREQ(r.IspName, c.kept);
    EXPECT_EQ(result.filePath, QString::fromLatin1(c.kept));
    EXPECT_EQ(result.buffer.size(), kFlash - 1024 + 600);
    EXPECT_EQ(result.buffer[kFlash - 1024], 0x5A);
  }
}

// Both failing cases must return the caller's buffer and leave the record's group values and image
// length as they were; the user name keeps its full path.
TEST_F(InsertIspCommand, FailuresLeaveBufferAndRecordAsTheyWere) {
  const PartRow row = RowWithIspGroup("ISP-IAP-SET01");
  const std::vector<uint8_t> buffer(0x800, 0x22);
  const std::string missing = QDir::tempPath().toStdString() + "/no-such-dir/isp.bin";
  // A user file that cannot be opened gives the open-file error, and a buffer 16 bytes longer than
  // the flash gives a plain failure even with the default loader.
  const struct {
    const char* what;
    uint8_t source;
    std::string name;
    std::vector<uint8_t> buffer;
    int32_t code;
  } cases[] = {
      {"user file that does not open", 1, missing, buffer, TVX_RESULT_OPEN_FILE_ERROR},
      {"image longer than the flash", 0, "Default ISP", std::vector<uint8_t>(kFlash + 16, 0x33),
       TVX_RESULT_FAIL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriterContext r = record;
    r.IspSource = c.source;
    std::strcpy(r.IspName, c.name.c_str());
    const IspInsertResult result = InsertIspCode(r, kFlash, c.buffer, StandIn(row));
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.buffer, c.buffer);
    EXPECT_STREQ(r.IspName, c.name.c_str());  // the full path stays
    EXPECT_EQ(r.IspSource, c.source);
    EXPECT_EQ(r.GroupValue[1], 1u);
    EXPECT_EQ(r.GroupValue[3], 0u);
    EXPECT_EQ(r.ImageLength, c.buffer.size());
    EXPECT_TRUE(result.filePath.isEmpty());
  }
}

// Without an inserter the command uses the shipped catalogue. For each part index from 0 to 3 it
// fails, writes the failure code through Status, and leaves the buffer, group values and name
// unchanged.
TEST_F(InsertIspCommand, ShippedCatalogueThroughTheExportChangesNothing) {
  // No shipped row has an "ISP-memory" group: no page size, no placement.
  const std::vector<uint8_t> buffer(0x400, 0x44);
  for (int32_t part = 0; part < 4; ++part) {
    WriterContext r = record;
    r.PartIndex = part;
    uint16_t status = 0;
    // status lives through the whole call, so the command can report through the pointer.
    r.Status = &status;
    const IspInsertResult result = InsertIspCode(r, kFlash, buffer);
    EXPECT_EQ(result.code, TVX_RESULT_FAIL) << part;
    EXPECT_EQ(status, TVX_RESULT_FAIL);
    EXPECT_EQ(result.buffer, buffer);
    EXPECT_EQ(std::memcmp(r.GroupValue, record.GroupValue, sizeof r.GroupValue), 0);
    EXPECT_STREQ(r.IspName, "Default ISP");
  }
}

}  // namespace
}  // namespace tolvarex::app
