// The engineer window and its pages driven by control id, each test in its own working
// directory with its own "Engineer.ini".
#include <QtTest/qtestspontaneevent.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bit_sheet_dlg.h"
#include "engineer_dlg.h"
#include "engineer_log_owner.h"
#include "hex_edit_base.h"
#include "ini_file.h"
#include "log_format.h"
#include "scripted_ui_services.h"
#include "sheet2_dlg.h"
#include "sheet3_dlg.h"
#include "tolvarex_ap_app.h"
#include "tolvarex_ap_dlg.h"
#include "window_driver.h"

namespace tolvarex::app {
namespace {

using Bytes = std::vector<uint8_t>;

// The log as the main window writes it, kept in a string the test owns.
struct LogRecord {
  // Everything logged so far, in order, as the main window would write it.
  std::string text;
  // Number of the next operation, printed as three digits.
  int counter = 0;
  // Read back through LanguageFlag; 1 switches the log texts to Chinese, as ChineseLogTexts shows.
  int32_t language = 0;
};

// Lets the engineer dialog log into a string the test owns. Each operation writes a head, then a
// result, then the elapsed time with CRLF, so it becomes one line such as 000 - name =>Pass
// [0.012"].
class RecordingLog final : public EngineerLogOwner {
 public:
  explicit RecordingLog(LogRecord& record) : r_(record) {}
  [[nodiscard]] int32_t LanguageFlag() const override { return r_.language; }
  void LogOperationHead(const QString& name) override {
    // The counter is post-incremented, so the first operation is numbered 000.
    r_.text += FormatText("%03d - %s =>", r_.counter++, name.toUtf8().constData());
  }
  void LogResult(const QString& text) override { r_.text += text.toStdString(); }
  [[nodiscard]] uint32_t TickCount() const override { return tolvarex::app::TickCount(); }
  void LogElapsed(uint32_t start) override {
    r_.text += FormatText("   [%.3f\"]\r\n", ElapsedSeconds(start, tolvarex::app::TickCount()));
  }
  void LogNote(const QString& line) override { r_.text += line.toStdString() + "\r\n"; }

 private:
  LogRecord& r_;
};

// Reads every byte a hex view holds. An empty view skips ReadBytes and gives an empty list.
Bytes Contents(const CHexEditBase& view) {
  Bytes bytes(view.Length());
  if (!bytes.empty()) (void)view.ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// A pixel counts as marked when red exceeds both green and blue by more than 40, so greys and dark
// text never count.
bool Reddish(QRgb pixel) {
  return qRed(pixel) - qGreen(pixel) > 40 && qRed(pixel) - qBlue(pixel) > 40;
}

// Reddish pixels in each byte's cell of a one-row view as it shows now.
std::vector<int> MarkedPixelsPerByte(CHexEditBase& view) {
  // Each byte takes three character cells from hexX on: two digits and a space. Only the two digit
  // cells are counted, so a mark on a neighbour is not counted. Every pixel row of the image is
  // scanned, which is why the view must be one row.
  const QImage image = view.viewport()->grab().toImage();
  const HexLayout& layout = view.State().Layout();
  const int cw = static_cast<int>(layout.charWidth);
  const int left = layout.textArea.left + static_cast<int>(layout.hexX);
  std::vector<int> counts(view.Length(), 0);
  for (size_t j = 0; j < counts.size(); ++j) {
    const int x0 = left + 3 * cw * static_cast<int>(j);
    // The width check keeps a last cell that is cut at the edge within the image.
    for (int x = x0; x < x0 + 2 * cw && x < image.width(); ++x) {
      for (int y = 0; y < image.height(); ++y) counts[j] += Reddish(image.pixel(x, y)) ? 1 : 0;
    }
  }
  return counts;
}

class EngineerWindow : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(outer_.isValid());
    // The working directory lies one level down, so "../x" would land in outer_.
    ASSERT_TRUE(QDir(outer_.path()).mkdir(QStringLiteral("work")));
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(outer_.filePath(QStringLiteral("work"))));
  }
  void TearDown() override {
    // The QPointer is null if the dialog already deleted itself on close, and deleting null does
    // nothing.
    delete dialog_.data();
    // Restores the previous directory so that the next test starts where it was.
    QDir::setCurrent(previous_);
  }

  // Written into the current directory, which SetUp made the work directory.
  static void WriteIni(const QByteArray& text) { WriteFile(QStringLiteral("Engineer.ini"), text); }

  CEngineerDlg& Open() {
    // The dialog takes ownership of the log adapter, while the entries land in log_, which the
    // fixture owns.
    dialog_ = new CEngineerDlg(std::make_unique<RecordingLog>(log_), nullptr);
    dialog_->show();
    // Waiting until the window is exposed lets layout and painting happen before a test grabs
    // pixels.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_.data()));
    return *dialog_;
  }

  template <class Page>
  Page& PageAs(int index) {
    // qFatal is used rather than a failed assertion, since the method must return a reference.
    auto* page = qobject_cast<Page*>(dialog_->Page(index));
    if (page == nullptr) qFatal("page %d of the wrong kind", index);
    return *page;
  }

  static void Click(SheetPage& page, int id) {
    // ASSERT inside this void helper ends only Click, not the calling test.
    auto* button = page.ControlAs<QAbstractButton>(id);
    ASSERT_NE(button, nullptr) << id;
    QTest::mouseClick(button, Qt::LeftButton);
  }

  QTemporaryDir outer_;
  QString previous_;
  LogRecord log_;
  QPointer<CEngineerDlg> dialog_;
};

// One four-byte register on page 0 with a few named bits; bit 29 stays unnamed.
const QByteArray kBitPageIni =
    "[Main]\r\nSheetCount=2\r\n"
    "[Sheet0]\r\nName=Option\r\nReadOfBytes=8\r\nWriteOfBytes=8\r\nItemCount=2\r\n"
    "Item00_Name=CONFIG0\r\nItem00_AddrOffset=0\r\nItem00_Size=4\r\n"
    "Item00_Bit31=LOCK\r\nItem00_Bit30=BOOT\r\nItem00_Bit28=WDT\r\n"
    "Item00_Bit15=LVR\r\nItem00_Bit00=RST\r\n"
    "Item01_Name=CONFIG1\r\nItem01_AddrOffset=4\r\nItem01_Size=4\r\nItem01_Bit03=XT\r\n"
    "[Sheet1]\r\nName=Second\r\n";

TEST_F(EngineerWindow, WithoutIniNoTabsAnEmptyPageAndWriteLogsPass) {
  CEngineerDlg& dialog = Open();
  EXPECT_EQ(dialog.objectName(), QString());
  EXPECT_TRUE(dialog.testAttribute(Qt::WA_DeleteOnClose));
  EXPECT_FALSE(dialog.isModal());
  ASSERT_NE(dialog.findChild<QWidget*>(QStringLiteral("1221")), nullptr);
  EXPECT_EQ(dialog.Tabs()->count(), 0);
  // All four pages always exist, named 141 to 144, and without tabs only page 0 is shown.
  for (int p = 0; p < 4; ++p) {
    ASSERT_NE(dialog.Page(p), nullptr);
    EXPECT_EQ(dialog.Page(p)->isVisible(), p == 0) << p;
    EXPECT_EQ(dialog.Page(p)->objectName(), QString::number(141 + p));
  }
  auto& page = PageAs<Sheet0Dialog>(0);
  // The bit page has eight rows of labels and views, all empty and disabled when no sheet is
  // configured.
  for (int row = 0; row < 8; ++row) {
    EXPECT_TRUE(page.ControlAs<QLabel>(kRowLabel + row)->text().isEmpty());
    EXPECT_FALSE(page.SetView(row)->isEnabled());
    EXPECT_EQ(page.SetView(row)->Length(), 0u);
  }
  // Sync stays off until a Read has given something to compare.
  EXPECT_FALSE(page.Control(kSyncButton)->isEnabled());

  Click(page, kWriteButton);
  // Matches the whole line: head numbered 000, Pass, the elapsed seconds with three decimals, then
  // CRLF.
  const QRegularExpression line(
      QStringLiteral("^000 - Write Engineer OR =>Pass   \\[\\d+\\.\\d{3}\"\\]\r\n$"));
  EXPECT_TRUE(line.match(QString::fromStdString(log_.text)).hasMatch()) << log_.text;

  // Read with nothing configured writes an empty ".bin".
  Click(page, kReadButton);
  EXPECT_TRUE(
      QString::fromStdString(log_.text).contains(QStringLiteral("001 - Read Engineer OR =>Pass")));
  // The empty name gives ".bin", and the file is empty because ReadOfBytes defaults to 0.
  QFile bin(QStringLiteral(".bin"));
  ASSERT_TRUE(bin.exists());
  EXPECT_EQ(bin.size(), 0);
  EXPECT_TRUE(page.Control(kSyncButton)->isEnabled());
  EXPECT_TRUE(page.Compared());
}

TEST_F(EngineerWindow, TabsAndRowsComeFromTheIni) {
  WriteIni(kBitPageIni);
  CEngineerDlg& dialog = Open();
  ASSERT_EQ(dialog.Tabs()->count(), 2);
  EXPECT_EQ(dialog.Tabs()->tabText(0), QStringLiteral("Option"));
  EXPECT_EQ(dialog.Tabs()->tabText(1), QStringLiteral("Second"));

  auto& page = PageAs<Sheet0Dialog>(0);
  EXPECT_EQ(page.ControlAs<QLabel>(kRowLabel)->text(), QStringLiteral("CONFIG0 : "));
  // Before any read, the Set view starts with every byte at 0xFF.
  EXPECT_EQ(Contents(*page.SetView(0)), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(page.SetView(0)->isEnabled());
  // The Now view stays disabled, read-only and empty until a Read fills it.
  EXPECT_FALSE(page.NowView(0)->isEnabled());
  EXPECT_TRUE(page.NowView(0)->IsReadOnly());
  EXPECT_EQ(page.NowView(0)->Length(), 0u);
  // Only two items are configured, so row 2 stays disabled.
  EXPECT_FALSE(page.SetView(2)->isEnabled());
  EXPECT_EQ(page.BitLabel(0, 31)->text(), QStringLiteral("LOCK"));
  EXPECT_TRUE(page.BitBox(0, 31)->isEnabled());
  // An unnamed bit gets a disabled box.
  EXPECT_FALSE(page.BitBox(0, 29)->isEnabled());
  // Every bit follows the Set value, named or not.
  EXPECT_TRUE(page.BitBox(0, 29)->isChecked());
  EXPECT_TRUE(page.BitBox(1, 3)->isChecked());

  // Choosing a tab shows that page and hides the others.
  dialog.Tabs()->setCurrentIndex(1);
  EXPECT_EQ(dialog.CurrentPage(), 1);
  EXPECT_FALSE(dialog.Page(0)->isVisible());
  EXPECT_TRUE(dialog.Page(1)->isVisible());
}

TEST_F(EngineerWindow, TypingOneOverFfClearsTheTopThreeBits) {
  WriteIni(kBitPageIni);
  Open();
  auto& page = PageAs<Sheet0Dialog>(0);
  CHexEditBase* set = page.SetView(0);
  set->setFocus();
  // The caret starts on the high digit of byte 0, so typing 1 turns 0xFF into 0x1F. That clears
  // register bits 31, 30 and 29 while bit 28 and those below stay set.
  QTest::keyClick(set, Qt::Key_1);
  EXPECT_EQ(Contents(*set), (Bytes{0x1F, 0xFF, 0xFF, 0xFF}));
  for (int bit : {31, 30, 29}) EXPECT_FALSE(page.BitBox(0, bit)->isChecked()) << bit;
  for (int bit : {28, 27, 24, 23, 0}) EXPECT_TRUE(page.BitBox(0, bit)->isChecked()) << bit;
  // The other register is untouched.
  EXPECT_TRUE(page.BitBox(1, 31)->isChecked());
}

TEST_F(EngineerWindow, CheckBoxClickReloadsEverySetView) {
  WriteIni(kBitPageIni);
  Open();
  auto& page = PageAs<Sheet0Dialog>(0);
  // Both carets are moved away from the start, so the reload below visibly resets them.
  page.SetView(0)->PlaceCaret(3, false);
  page.SetView(1)->PlaceCaret(2, true);
  ASSERT_EQ(page.SetView(0)->State().Caret(), 3u);

  // Clearing bit 0 changes the last byte to 0xFE, because the view shows the most significant byte
  // first.
  QTest::mouseClick(page.BitBox(0, 0), Qt::LeftButton);
  EXPECT_FALSE(page.BitBox(0, 0)->isChecked());
  EXPECT_EQ(Contents(*page.SetView(0)), (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_EQ(Contents(*page.SetView(1)), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // Every Set view is reloaded, even row 1, which did not change, so each caret returns to byte 0
  // on its high digit.
  for (int row : {0, 1}) {
    EXPECT_EQ(page.SetView(row)->State().Caret(), 0u) << row;
    EXPECT_TRUE(page.SetView(row)->State().HighDigit()) << row;
  }

  // Bit 15 is the top bit of byte 2, so that byte goes from 0xFF to 0x7F.
  QTest::mouseClick(page.BitBox(0, 15), Qt::LeftButton);
  EXPECT_EQ(Contents(*page.SetView(0)), (Bytes{0xFF, 0xFF, 0x7F, 0xFE}));
}

// Set 1F FF 7F FF against a read of FF FF FF FF: bytes 0 and 2 differ, and of the named bits
// LOCK (31), BOOT (30) and LVR (15); WDT (28) and RST (0) agree.
void MakeSetDiffer(Sheet0Dialog& page) {
  page.SetView(0)->setFocus();
  QTest::keyClick(page.SetView(0), Qt::Key_1);
  QTest::mouseClick(page.BitBox(0, 15), Qt::LeftButton);
  // Fails here if typing or the check box no longer gives this value, before any comparison
  // depends on it.
  ASSERT_EQ(Contents(*page.SetView(0)), (Bytes{0x1F, 0xFF, 0x7F, 0xFF}));
}

struct ConnectorLook {
  int red = 0;   // red pixels across the path, at the middle of its vertical stroke
  int dark = 0;  // dark pixels there
};

// Samples seven pixels across the line at the midpoint of the path's first segment. The path is in
// the canvas's coordinates, so that point is mapped into the page whose grab is passed in.
ConnectorLook LookAtConnector(BitSheetDialog& page, const QImage& image, int row, int bit) {
  QCheckBox* box = page.BitBox(row, bit);
  const auto path =
      BitSheetDialog::ConnectorPath(box->geometry(), page.BitLabel(row, bit)->geometry());
  QWidget* canvas = box->parentWidget();
  const QPoint middle = canvas->mapTo(&page, (path[0] + path[1]) / 2);
  ConnectorLook look;
  for (int x = middle.x() - 3; x <= middle.x() + 3; ++x) {
    const QRgb pixel = image.pixel(x, middle.y());
    look.red += Reddish(pixel) ? 1 : 0;
    look.dark += qGray(pixel) < 100 ? 1 : 0;
  }
  return look;
}

TEST_F(EngineerWindow, ReadMarksDifferingBytesAndRedConnectors) {
  WriteIni(kBitPageIni);
  CEngineerDlg& dialog = Open();
  auto& page = PageAs<Sheet0Dialog>(0);
  MakeSetDiffer(page);

  // Before a read nothing is compared: no marks, no red.
  QImage before = page.grab().toImage();
  EXPECT_EQ(LookAtConnector(page, before, 0, 31).red, 0);

  Click(page, kReadButton);
  // The read gives 0xFF for every byte of the 8-byte block.
  EXPECT_EQ(Contents(*page.NowView(0)), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Contents(*page.NowView(1)), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  QFile bin(QStringLiteral("Option.bin"));
  ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
  // The .bin is named after the sheet's Name and holds the whole block, ReadOfBytes long.
  EXPECT_EQ(bin.readAll(), QByteArray(8, '\xFF'));

  // Set 1F FF 7F FF against FF FF FF FF: only cells 0 and 2 of row 0 may be marked, and none of
  // row 1, which agrees.
  const std::vector<int> marks = MarkedPixelsPerByte(*page.NowView(0));
  ASSERT_EQ(marks.size(), 4u);
  EXPECT_GT(marks[0], 0);
  EXPECT_EQ(marks[1], 0);
  EXPECT_GT(marks[2], 0);
  EXPECT_EQ(marks[3], 0);
  for (int count : MarkedPixelsPerByte(*page.NowView(1))) EXPECT_EQ(count, 0);
  // The marks survive a plain repaint of the view.
  page.NowView(0)->viewport()->repaint();
  EXPECT_GT(MarkedPixelsPerByte(*page.NowView(0))[2], 0);

  const QImage after = page.grab().toImage();
  for (int bit : {31, 30, 15}) {
    const ConnectorLook look = LookAtConnector(page, after, 0, bit);
    // Seven pixels across a two-pixel-wide red stroke give exactly 2.
    EXPECT_EQ(look.red, 2) << "bit " << bit << ": red and two pixels wide";
  }
  for (int bit : {28, 0}) {
    const ConnectorLook look = LookAtConnector(page, after, 0, bit);
    EXPECT_EQ(look.red, 0) << bit;
    EXPECT_EQ(look.dark, 1) << "bit " << bit << ": the ordinary one-pixel pen";
  }
  // Bit 29 differs too, but has no name and so no connector.
  const ConnectorLook unnamed = LookAtConnector(page, after, 0, 29);
  EXPECT_EQ(unnamed.red + unnamed.dark, 0);

  // TOLVAREX_SCREENSHOT_DIR comes from the build. The picture is kept for people to look at, and
  // only its saving is checked.
  const QString shots = QStringLiteral(TOLVAREX_SCREENSHOT_DIR);
  QDir().mkpath(shots);
  EXPECT_TRUE(dialog.grab().save(shots + QStringLiteral("/engineer_page_read.png")));

  // Sync: Set takes the Now values, every box is checked, and marks and red go.
  Click(page, kSyncButton);
  EXPECT_EQ(Contents(*page.SetView(0)), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  for (int bit = 0; bit < 32; ++bit) EXPECT_TRUE(page.BitBox(0, bit)->isChecked()) << bit;
  for (int count : MarkedPixelsPerByte(*page.NowView(0))) EXPECT_EQ(count, 0);
  const QImage synced = page.grab().toImage();
  for (int bit : {31, 30, 15}) EXPECT_EQ(LookAtConnector(page, synced, 0, bit).red, 0) << bit;
}

// Whatever fixed font the system gives the views, a register shows whole in them: no row cut
// at the bottom, no byte past the right edge, Set and Now side by side within the page.
TEST_F(EngineerWindow, RegisterViewsHoldAWholeRowInTheirFont) {
  WriteIni(
      "[Main]\r\nSheetCount=3\r\n"
      "[Sheet0]\r\nName=Bits\r\nItemCount=2\r\nItem00_Size=4\r\nItem01_Size=1\r\n"
      "[Sheet2]\r\nName=Regs\r\nItemCount=2\r\nItem00_Size=16\r\nItem01_Size=3\r\n");
  CEngineerDlg& dialog = Open();
  // Pages 0 and 2 are both register pages here, and page 2's 16-byte register gives its widest
  // row.
  for (int p : {0, 2}) {
    dialog.Tabs()->setCurrentIndex(p);
    auto* page = qobject_cast<RegisterSheet*>(dialog.Page(p));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->ItemCount(), 2);
    std::vector<CHexEditBase*> views;
    for (int row = 0; row < page->ItemCount(); ++row) {
      EXPECT_FALSE(page->SetView(row)->geometry().intersects(page->NowView(row)->geometry()))
          << "page " << p << " row " << row;
      views.push_back(page->SetView(row));
      views.push_back(page->NowView(row));
    }
    if (p == 2) views.push_back(page->ControlAs<CHexEditBase>(kChipIdView));
    for (CHexEditBase* view : views) {
      (void)view->viewport()->grab();  // lays the view out in its present size
      const HexLayout& layout = view->State().Layout();
      const QString name = view->objectName();
      // At least one whole row fits in height, the text fits in width, and the view lies wholly
      // inside its parent.
      EXPECT_GE(layout.completeRows, 1u) << "page " << p << " view " << name.toStdString();
      EXPECT_LE(layout.totalWidth, static_cast<uint32_t>(layout.textArea.Width()))
          << "page " << p << " view " << name.toStdString();
      EXPECT_TRUE(view->parentWidget()->rect().contains(view->geometry()))
          << "page " << p << " view " << name.toStdString();
    }
  }
}

TEST_F(EngineerWindow, RegisterPageShowsChipIdAndMarks) {
  WriteIni(
      "[Sheet2]\r\nName=Regs\r\nReadOfBytes=16\r\nItemCount=2\r\n"
      "Item00_Name=TRIM\r\nItem00_AddrOffset=0\r\nItem00_Size=6\r\n"
      "Item01_Name=KEY\r\nItem01_AddrOffset=6\r\nItem01_Size=16\r\n");
  CEngineerDlg& dialog = Open();
  // There is no [Main] section, so no tabs are made. Adding three dummy tabs lets index 2 be
  // chosen, which shows page 2.
  dialog.Tabs()->addTab(QStringLiteral("x"));
  dialog.Tabs()->addTab(QStringLiteral("y"));
  dialog.Tabs()->addTab(QStringLiteral("z"));
  dialog.Tabs()->setCurrentIndex(2);
  auto& page = PageAs<Sheet2Dialog>(2);
  ASSERT_TRUE(page.isVisible());
  EXPECT_EQ(page.SetView(1)->Length(), 16u);
  auto* chipId = page.ControlAs<CHexEditBase>(kChipIdView);
  EXPECT_EQ(chipId->Length(), 0u);

  page.SetView(0)->setFocus();
  QTest::keyClick(page.SetView(0), Qt::Key_Right);
  QTest::keyClick(page.SetView(0), Qt::Key_0);  // FF 0F: byte 0 differs
  Click(page, kReadButton);
  EXPECT_EQ(page.ControlAs<QLabel>(kChipIdResult)->text(), QStringLiteral("ID pass"));
  // The chip id read gives five 0xFF bytes and the label reports a pass.
  EXPECT_EQ(Contents(*chipId), Bytes(5, 0xFF));
  EXPECT_EQ(Contents(*page.NowView(0)), Bytes(6, 0xFF));
  // KEY lies partly outside the 16-byte block and reads blank.
  EXPECT_EQ(Contents(*page.NowView(1)), Bytes(16, 0xFF));
  // After the edit only byte 0 of TRIM differs from the read, so only its cell is marked.
  const std::vector<int> marks = MarkedPixelsPerByte(*page.NowView(0));
  EXPECT_GT(marks[0], 0);
  for (size_t j = 1; j < marks.size(); ++j) EXPECT_EQ(marks[j], 0) << j;
  EXPECT_TRUE(page.Control(kSyncButton)->isEnabled());
  Click(page, kSyncButton);
  // Sync copies Now into Set, which removes the mark.
  EXPECT_EQ(Contents(*page.SetView(0)), Bytes(6, 0xFF));
  EXPECT_EQ(MarkedPixelsPerByte(*page.NowView(0))[0], 0);
}

TEST_F(EngineerWindow, BlockPageReadEnablesWriteAndShowsSixteenBytesARow) {
  WriteIni(
      "[Sheet3]\r\nName=Flash\r\nReadOfBytes=64\r\nItemCount=1\r\n"
      "Item00_Name=DATA\r\nItem00_AddrOffset=8\r\nItem00_Size=40\r\n");
  CEngineerDlg& dialog = Open();
  auto& page = PageAs<Sheet3Dialog>(3);
  EXPECT_EQ(page.ControlAs<QLabel>(kRowLabel)->text(), QStringLiteral("DATA : "));
  // The block page has no Sync button, and Write stays off until a read has loaded the block.
  EXPECT_FALSE(page.Control(kWriteButton)->isEnabled());
  EXPECT_EQ(page.Control(kSyncButton), nullptr);
  EXPECT_EQ(page.BlockView()->Length(), 0u);

  page.OnRead();
  EXPECT_TRUE(page.Control(kWriteButton)->isEnabled());
  // Only the item's 40 bytes are shown, taken from offset 8 of the 64-byte block.
  EXPECT_EQ(Contents(*page.BlockView()), Bytes(40, 0xFF));
  const HexLayout& layout = page.BlockView()->State().Layout();
  EXPECT_EQ(layout.rowBytes, 16u);
  EXPECT_EQ(layout.addressDigits, 6u);
  EXPECT_GT(layout.charX, 0u);
  // The file holds the whole 64-byte block, not just the item.
  EXPECT_EQ(QFile(QStringLiteral("Flash.bin")).size(), 64);
  (void)dialog;
}

TEST_F(EngineerWindow, WheelNotchScrollsOneLineSmallerTurnsNothing) {
  CEngineerDlg& dialog = Open();
  SheetPage* page = dialog.Page(0);
  // With no ini the bit page's eight rows are taller than the window, so there is room to scroll.
  ASSERT_GT(page->Scroll().PositionLimit(), 0) << "the bit page is taller than its room";
  const int line = page->Scroll().Line();
  ASSERT_GT(line, 0);
  QWidget* probe = page->Control(kReadButton);
  // The Read button's place in the page measures how far the contents have moved.
  const int top = probe->mapTo(page, QPoint(0, 0)).y();

  auto turn = [&](int delta) {
    // Over a check box: it ignores wheels, so the turn travels up to the window.
    QWidget* target = page->Control(kBitBox);
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As QTest delivers input: marked as the system's, straight to notify (sendEvent would
    // clear the mark, and a synthesised wheel event goes to its receiver only).
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(target, &wheel);
  };
  // A downward notch of 120 moves one line, and the contents move up by the line times the factor
  // in pixels.
  turn(-120);
  EXPECT_EQ(page->Scroll().Position(), line);
  EXPECT_EQ(probe->mapTo(page, QPoint(0, 0)).y(), top - line * page->Scroll().Factor());
  // Only a delta of exactly 120 either way moves a line. Half notches, 119, 121 and a double notch
  // of -240 all leave the position alone, and the two halves do not add up to a notch.
  for (int delta : {-60, 60, -119, 121, -240}) {
    turn(delta);
    EXPECT_EQ(page->Scroll().Position(), line) << delta;
  }
  // A notch up returns to the top and puts the Read button back in its first place. Another notch
  // up at the top does nothing.
  turn(120);
  EXPECT_EQ(page->Scroll().Position(), 0);
  EXPECT_EQ(probe->mapTo(page, QPoint(0, 0)).y(), top);
  turn(120);
  EXPECT_EQ(page->Scroll().Position(), 0);

  // The page's own scroll bar drives the same rules.
  auto* bar = page->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isVisible());
  // A page step moves by PageSize, and the bar shows the same value as the position.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(page->Scroll().Position(), page->Scroll().PageSize());
  EXPECT_EQ(bar->value(), page->Scroll().PageSize());
  bar->triggerAction(QAbstractSlider::SliderToMaximum);  // not a scroll-bar command here
  EXPECT_EQ(page->Scroll().Position(), page->Scroll().PageSize());
  EXPECT_EQ(bar->value(), page->Scroll().PageSize());
  // A second page step would pass the end, so it stops at PositionLimit.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(page->Scroll().Position(), page->Scroll().PositionLimit());
  EXPECT_EQ(probe->mapTo(page, QPoint(0, 0)).y(),
            top - page->Scroll().PositionLimit() * page->Scroll().Factor());
}

TEST_F(EngineerWindow, NamesThatAreNotPlainFilesWriteNothing) {
  const QString outside = outer_.path();
  struct Case {
    QByteArray name;
    QString mustNotExist;
  };
  // Each name points outside the work directory or into a subdirectory, and none may produce a
  // file.
  const Case cases[] = {
      {"../x", outside + QStringLiteral("/x.bin")},
      {"/tmp/x", QStringLiteral("/tmp/x.bin")},
      {(outside + QStringLiteral("/abs")).toUtf8(), outside + QStringLiteral("/abs.bin")},
      {"sub/y", QStringLiteral("sub/y.bin")},
  };
  // "sub" exists, so a refused "sub/y" cannot be blamed on a missing directory.
  QDir().mkdir(QStringLiteral("sub"));
  for (const Case& c : cases) {
    // /tmp/x.bin may already exist; in that case only its modification time is compared.
    const bool existed = QFile::exists(c.mustNotExist);
    const QDateTime before = QFileInfo(c.mustNotExist).lastModified();
    WriteIni("[Sheet0]\r\nName=" + c.name +
             "\r\nReadOfBytes=4\r\nItemCount=1\r\nItem00_Size=4\r\n");
    CEngineerDlg& dialog = Open();
    auto& page = PageAs<Sheet0Dialog>(0);
    Click(page, kReadButton);
    // The log ends with the Read line's elapsed time, so a refused name adds no line after it.
    EXPECT_TRUE(QString::fromStdString(log_.text).endsWith(QStringLiteral("\"]\r\n")));
    EXPECT_EQ(Contents(*page.NowView(0)), Bytes(4, 0xFF)) << "the Now view is loaded anyway";
    if (existed) {
      EXPECT_EQ(QFileInfo(c.mustNotExist).lastModified(), before) << c.name.constData();
    } else {
      EXPECT_FALSE(QFile::exists(c.mustNotExist)) << c.name.constData();
    }
    // Each round deletes its own dialog, since Open replaces dialog_ and TearDown deletes only the
    // last one.
    delete &dialog;
  }
  // Nothing was made beside the work directory, and no .bin exists inside it, the hidden ".bin"
  // included.
  EXPECT_EQ(QDir(outside).entryList(QDir::Files), QStringList());
  EXPECT_EQ(QDir().entryList({QStringLiteral("*.bin")}, QDir::Files | QDir::Hidden), QStringList());

  // A plain name is written, and "Name" is read again at every Read.
  WriteIni("[Sheet0]\r\nName=first\r\nReadOfBytes=3\r\n");
  CEngineerDlg& dialog = Open();
  // The ini changes after the window opened, yet the Read uses the new Name. This shows the name
  // is read at each Read, not at opening.
  WriteIni("[Sheet0]\r\nName=second\r\nReadOfBytes=3\r\n");
  Click(*dialog.Page(0), kReadButton);
  EXPECT_FALSE(QFile::exists(QStringLiteral("first.bin")));
  EXPECT_EQ(QFile(QStringLiteral("second.bin")).size(), 3);
}

// A link planted at "<Name>.bin" would carry the write to the file it names, or make that file.
TEST_F(EngineerWindow, ReadRefusesABinThatIsALink) {
  const QString victim = outer_.filePath(QStringLiteral("victim.txt"));
  const QString absent = outer_.filePath(QStringLiteral("absent.txt"));
  WriteFile(victim, "keep");
  // One link points at an existing file, the other at a path with no file.
  for (const QString& target : {victim, absent}) {
    QFile::remove(QStringLiteral("Option.bin"));
    ASSERT_TRUE(QFile::link(target, QStringLiteral("Option.bin")));
    WriteIni("[Sheet0]\r\nName=Option\r\nReadOfBytes=4\r\nItemCount=1\r\nItem00_Size=4\r\n");
    // Cleared so that the check below sees only this round's log.
    log_.text.clear();
    CEngineerDlg& dialog = Open();
    auto& page = PageAs<Sheet0Dialog>(0);
    Click(page, kReadButton);
    // The link is left in place rather than replaced by a file.
    EXPECT_TRUE(QFileInfo(QStringLiteral("Option.bin")).isSymLink()) << target.toStdString();
    EXPECT_TRUE(log_.text.ends_with("\"]\r\nOption.bin is a symbolic link; not written\r\n"))
        << log_.text;
    EXPECT_EQ(Contents(*page.NowView(0)), Bytes(4, 0xFF)) << "the Now view is loaded anyway";
    delete &dialog;
  }
  EXPECT_EQ(ReadFile(victim), QByteArray("keep"));
  EXPECT_FALSE(QFile::exists(absent));
}

// A file of NUL bytes past the size limit is not read: the window opens with the defaults at
// once and says why.
TEST_F(EngineerWindow, IniPastTheLimitGivesDefaultsAndSaysSo) {
  // Padding with kMaxFileBytes NUL bytes puts the file past the limit, whatever text comes before.
  WriteIni(kBitPageIni + QByteArray(static_cast<qsizetype>(IniFile::kMaxFileBytes), '\0'));
  CEngineerDlg& dialog = Open();
  EXPECT_EQ(dialog.Tabs()->count(), 0);
  EXPECT_EQ(PageAs<Sheet0Dialog>(0).ItemCount(), 0);
  // The log holds only that notice, since no operation ran.
  EXPECT_EQ(log_.text, ".//Engineer.ini: larger than 1048576 bytes; not read, defaults used\r\n");
}

TEST_F(EngineerWindow, OversizedIniStaysWithinThePage) {
  WriteIni(
      "[Main]\r\nSheetCount=40\r\n"
      "[Sheet0]\r\nName=big\r\nReadOfBytes=2147483647\r\nItemCount=1000\r\n"
      "Item00_Size=4096\r\nItem07_Size=4\r\nItem08_Size=4\r\n"
      "[Sheet3]\r\nItemCount=5\r\nItem00_Size=2147483647\r\n");
  CEngineerDlg& dialog = Open();
  // A SheetCount of 40 still makes only four tabs.
  EXPECT_EQ(dialog.Tabs()->count(), 4);
  auto& page = PageAs<Sheet0Dialog>(0);
  // An ItemCount of 1000 is cut to the eight rows the bit page holds. The sizes of 4096 and 4 both
  // show as four bytes.
  EXPECT_EQ(page.ItemCount(), 8);
  EXPECT_EQ(page.SetView(0)->Length(), 4u);
  EXPECT_EQ(page.SetView(7)->Length(), 4u);
  Click(page, kReadButton);
  // A ReadOfBytes at the int32 limit is capped, so the file is 1 << 20 bytes long.
  EXPECT_EQ(QFile(QStringLiteral("big.bin")).size(), 1 << 20);
  // The block page keeps a single item, with its size capped at 1 << 20.
  EXPECT_EQ(PageAs<Sheet3Dialog>(3).Sheet().items.size(), 1u);
  EXPECT_EQ(PageAs<Sheet3Dialog>(3).Sheet().items[0].size, 1 << 20);
}

TEST_F(EngineerWindow, ChineseLogTexts) {
  // Set before Open, so every line this window logs is in Chinese.
  log_.language = 1;
  Open();
  auto& page = PageAs<Sheet0Dialog>(0);
  Click(page, kWriteButton);
  Click(page, kReadButton);
  const QString text = QString::fromStdString(log_.text);
  EXPECT_TRUE(text.startsWith(QStringLiteral("000 - 写工程版选项 =>成功   ["))) << log_.text;
  EXPECT_TRUE(text.contains(QStringLiteral("001 - 读工程版选项 =>成功   ["))) << log_.text;
}

// ---- Through the main window ----

class EngineerFromMainWindow : public EngineerWindow {};

TEST_F(EngineerFromMainWindow, EveryUseOpensAnotherWindowSharingTheLog) {
  ScriptedUiServices ui;
  // The buttons are found by their control ids, 1222 and 1004.
  auto window = ::Open(ui);
  auto* engineer = Find<QPushButton>(*window, 1222);
  auto* insertIsp = Find<QPushButton>(*window, 1004);
  window->show();
  // Both commands stay hidden until ShowEngineerCommands is called.
  EXPECT_FALSE(engineer->isVisible());
  EXPECT_FALSE(insertIsp->isVisible());
  window->ShowEngineerCommands();
  EXPECT_TRUE(engineer->isVisible());
  EXPECT_TRUE(insertIsp->isVisible());

  QTest::mouseClick(engineer, Qt::LeftButton);
  // Each click opens one more window as a child of the main window; nothing reuses the first.
  QTest::mouseClick(engineer, Qt::LeftButton);
  const QList<CEngineerDlg*> opened = window->findChildren<CEngineerDlg*>();
  ASSERT_EQ(opened.size(), 2);
  QPointer<CEngineerDlg> first = opened[0];
  QPointer<CEngineerDlg> second = opened[1];
  EXPECT_TRUE(first->isVisible() && second->isVisible());
  EXPECT_FALSE(first->isModal());

  // Both windows log through the main window's text and counter, so the first window's write is
  // 000 and the second's read is 001.
  QTest::mouseClick(first->Page(0)->ControlAs<QPushButton>(kWriteButton), Qt::LeftButton);
  QTest::mouseClick(second->Page(0)->ControlAs<QPushButton>(kReadButton), Qt::LeftButton);
  const QString log = QString::fromStdString(window->LogText());
  EXPECT_TRUE(log.startsWith(QStringLiteral("000 - Write Engineer OR =>Pass   [")))
      << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("\r\n001 - Read Engineer OR =>Pass   [")))
      << log.toStdString();
  EXPECT_EQ(window->LogCounter(), 2);

  // Escape closes one window, which then goes; the other stays and keeps logging.
  QTest::keyClick(first.data(), Qt::Key_Escape);
  // Delete-on-close only posts a deferred delete; processing it here is what makes the QPointer
  // null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  ASSERT_FALSE(second.isNull());
  // After OnLanguageCommand(48), the window that is left logs in Chinese and goes on at 002. It
  // takes the language and the counter from the main window at each operation.
  window->OnLanguageCommand(48);
  QTest::mouseClick(second->Page(0)->ControlAs<QPushButton>(kWriteButton), Qt::LeftButton);
  EXPECT_TRUE(QString::fromStdString(window->LogText())
                  .contains(QStringLiteral("002 - 写工程版选项 =>成功")));
  second->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
}

TEST(EngineerStartOptions, EngineerSwitch) {
  // Without switches engineer is false, and each switch sets only its own option.
  EXPECT_FALSE(ReadStartOptions({QStringLiteral("Tolvarex_AP")}).engineer);
  const StartOptions options =
      ReadStartOptions({QStringLiteral("Tolvarex_AP"), QStringLiteral("--engineer")});
  EXPECT_TRUE(options.engineer);
  EXPECT_FALSE(options.startUpTime);
  EXPECT_TRUE(ReadStartOptions({QStringLiteral("Tolvarex_AP"), QStringLiteral("--startup-time")})
                  .startUpTime);
}

}  // namespace
}  // namespace tolvarex::app
