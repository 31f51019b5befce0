// The question dialog, the form view with its preview, and the two run one after the other.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "avj_view_dlg.h"
#include "form_fixtures.h"
#include "generate_form_dlg.h"
#include "pre_view.h"
#include "request_form_layout.h"
#include "request_form_offer.h"

namespace tolvarex::app {
namespace {

using testing::SavedRecord;
using testing::ShippedPart;

// Looks up a direct child by its object name, the control id in decimal, so a widget nested deeper
// or of another type yields nullptr; most callers dereference the result at once, so a missing id
// crashes the test instead of failing it.
template <class W>
W* Control(QWidget& d, int id) {
  return d.findChild<W*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// ---- CGenerateFormDlg ---------------------------------------------------------------------

struct LanguageCase {
  // Expected texts for one language value: the question label, the three field labels, the two
  // buttons and the message shown for an empty part number.
  int32_t language;
  const char* question;
  const char* to;
  const char* from;
  const char* partNo;
  const char* ok;
  const char* cancel;
  const char* empty;
};

// gtest uses this to print the parameter, so a failure names the case only by its language value,
// not by its long texts.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << "language " << c.language; }

class GenerateFormTexts : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(GenerateFormTexts, FollowTheLanguageFlag) {
  const LanguageCase& c = GetParam();
  WriterContext record = SavedRecord();
  ScriptedUiServices ui;
  CGenerateFormDlg d(record, c.language, ui);
  // The question dialog has no caption in either language; only its labels change.
  EXPECT_TRUE(d.windowTitle().isEmpty());
  EXPECT_EQ(Control<QLabel>(d, 1130)->text(), QString::fromUtf8(c.question));
  EXPECT_EQ(Control<QLabel>(d, 1131)->text(), QString::fromUtf8(c.to));
  EXPECT_EQ(Control<QLabel>(d, 1132)->text(), QString::fromUtf8(c.from));
  EXPECT_EQ(Control<QLabel>(d, 1016)->text(), QString::fromUtf8(c.partNo));
  EXPECT_EQ(Control<QPushButton>(d, 1)->text(), QString::fromUtf8(c.ok));
  EXPECT_EQ(Control<QPushButton>(d, 2)->text(), QString::fromUtf8(c.cancel));
  // The record's earlier entries are not shown again.
  for (int id : {1124, 1125, 1126}) EXPECT_TRUE(Control<QLineEdit>(d, id)->text().isEmpty());
  // All three edits start empty, so OK here always meets an empty part number.
  Control<QPushButton>(d, 1)->click();
  // Comparing with a one-entry list checks that exactly one message came up, in the language of
  // the labels.
  EXPECT_EQ(ui.messages, QStringList{QString::fromUtf8(c.empty)});
}

// Case 0 gives the English texts and case 1 the Chinese ones; the texts are UTF-8 and go through
// QString::fromUtf8 before comparing.
INSTANTIATE_TEST_SUITE_P(
    Both, GenerateFormTexts,
    ::testing::Values(
        LanguageCase{0,
                     "If you need \"AVJ Request Form\",\nplease fill in the following "
                     "information.\nIf you don't need it, please press \"Cancel\".",
                     "To : ", "From : ", "Part No : ", "OK", "Cancel", "\"Part No\" is empty !"},
        LanguageCase{1, "如需要\"AVJ Request Form\"，\n请输入以下资讯。\n如不需要请按\"取消\"。",
                     "收件人 : ", "寄件人 : ", "下单料号 : ", "确定", "取消",
                     "\"下单料号\"是空的 !"}));

// Filling To alone is not enough: OK still refuses, the dialog stays shown with result 0, and
// neither the typed To nor anything else reaches the record.
TEST(GenerateFormDlg, EmptyPartNoKeepsItOpenAndTheRecordUntouched) {
  WriterContext record = SavedRecord();
  ScriptedUiServices ui;
  CGenerateFormDlg d(record, 0, ui);
  d.show();
  QTest::keyClicks(Control<QLineEdit>(d, 1124), QStringLiteral("Someone"));
  Control<QPushButton>(d, 1)->click();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.result(), 0);
  EXPECT_STREQ(record.FormTo, "Ardvelt Sales");
  EXPECT_STREQ(record.FormPartNo, "PN-4711");
  EXPECT_EQ(ui.messages.size(), 1);
}

// From is left empty and still accepted; only the part number is required, and the empty From
// overwrites the saved "QA Lab".
TEST(GenerateFormDlg, OkStoresTheThreeEntries) {
  WriterContext record = SavedRecord();
  ScriptedUiServices ui;
  CGenerateFormDlg d(record, 0, ui);
  d.show();
  Control<QLineEdit>(d, 1124)->setText(QStringLiteral("深圳 Office"));
  Control<QLineEdit>(d, 1126)->setText(QStringLiteral("AV-0042"));
  Control<QPushButton>(d, 1)->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_EQ(QString::fromUtf8(record.FormTo), QStringLiteral("深圳 Office"));
  EXPECT_STREQ(record.FormFrom, "");  // may be empty
  EXPECT_STREQ(record.FormPartNo, "AV-0042");
}

TEST(GenerateFormDlg, LongEntriesAreCutOnACharacterBoundary) {
  WriterContext record = SavedRecord();
  ScriptedUiServices ui;
  CGenerateFormDlg d(record, 0, ui);
  // 100 characters of three UTF-8 bytes: only 85 whole ones fit the 255 bytes.
  Control<QLineEdit>(d, 1125)->setText(QString(100, QChar(0x4E2D)));
  // 300 ASCII characters are one byte each, so the part number is cut to exactly 255 bytes.
  Control<QLineEdit>(d, 1126)->setText(QString(300, u'P'));
  Control<QPushButton>(d, 1)->click();
  ASSERT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(QString::fromUtf8(record.FormFrom), QString(85, QChar(0x4E2D)));
  EXPECT_EQ(std::strlen(record.FormPartNo), 255u);
}

// Cancel is button id 2 and must leave the part number as SavedRecord set it, even after it was
// edited.
TEST(GenerateFormDlg, CancelLeavesTheRecord) {
  WriterContext record = SavedRecord();
  ScriptedUiServices ui;
  CGenerateFormDlg d(record, 0, ui);
  Control<QLineEdit>(d, 1126)->setText(QStringLiteral("AV-0042"));
  Control<QPushButton>(d, 2)->click();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_STREQ(record.FormPartNo, "PN-4711");
}

// ---- CAVJViewDlg and CPreView -------------------------------------------------------------

TEST(AvjViewDlg, CaptionPrintButtonAndPreviewInPlaceOfTheFrame) {
  // Each language builds its own record, services and dialog, so nothing carries over from the
  // first pass to the second.
  for (const auto& [language, caption, print] :
       {std::tuple{0, "AVJ Request Form", "Print"}, std::tuple{1, "客户需求单", "打印"}}) {
    const WriterContext record = SavedRecord();
    ScriptedUiServices ui;
    testing::ScriptedPrintServices printing;
    CAVJViewDlg d(record, &ShippedPart(), language, ui, printing);
    d.show();
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8(caption));
    EXPECT_EQ(Control<QPushButton>(d, 1127)->text(), QString::fromUtf8(print));
    // Exactly one widget carries the frame's id 1129, and it is the preview itself.
    const auto ids = d.findChildren<QWidget*>(QStringLiteral("1129"));
    ASSERT_EQ(ids.size(), 1);
    EXPECT_EQ(ids[0], d.Preview());
    // The preview is wide enough for the whole form without scrolling sideways.
    EXPECT_GE(d.Preview()->viewport()->width(), 96 * d.Preview()->CellWidth());
  }
}

// SetUp waits until the window is exposed so the viewport has its real size before the scroll
// range and grabs are checked. The dialog is declared last because members are built in
// declaration order and it takes the record and services by reference.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  }
  QScrollBar* Vertical() { return dialog.Preview()->verticalScrollBar(); }
  // The viewport as painted, in RGB32 so it compares pixel for pixel with the off-screen surface.
  QImage Shown() {
    return dialog.Preview()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }

  WriterContext record = SavedRecord();
  ScriptedUiServices ui;
  testing::ScriptedPrintServices printing;
  CAVJViewDlg dialog{record, &ShippedPart(), 0, ui, printing};
};

// The maximum equals the form's full height minus the viewport height, so at the maximum the last
// row ends at the viewport's bottom edge.
TEST_F(PreviewTest, CellsComeFromTheFormFontAndTheRangeFromSeventyFiveRows) {
  CPreView& p = *dialog.Preview();
  const QSize cell = RequestFormCell(p.FormFont());
  EXPECT_EQ(p.CellWidth(), cell.width());
  EXPECT_EQ(p.CellHeight(), cell.height());
  EXPECT_EQ(Vertical()->minimum(), 0);
  EXPECT_EQ(Vertical()->maximum(), kRequestFormRows * p.CellHeight() - p.viewport()->height());
  EXPECT_EQ(Vertical()->singleStep(), p.CellHeight());
  EXPECT_TRUE(p.viewport()->testAttribute(Qt::WA_OpaquePaintEvent));
}

// A page here is 30 rows. Trace: 0 to h to 2h, a page to 32h, back one row to 31h; to-maximum
// leaves 31h; a page back to h, then to 0 instead of -29h; from 0, pages give 30h, then 60h and
// 90h unless the maximum is lower. The assertion keeps the early steps below the maximum.
TEST_F(PreviewTest, ScrollActionsMoveByRowsAndPages) {
  const int h = dialog.Preview()->CellHeight();
  const int max = Vertical()->maximum();
  ASSERT_GT(max, 31 * h);
  struct Step {
    QAbstractSlider::SliderAction action;
    int expected;
  };
  const Step steps[] = {
      {QAbstractSlider::SliderSingleStepAdd, h},
      {QAbstractSlider::SliderSingleStepAdd, 2 * h},
      {QAbstractSlider::SliderPageStepAdd, 32 * h},
      {QAbstractSlider::SliderSingleStepSub, 31 * h},
      {QAbstractSlider::SliderToMaximum, 31 * h},  // changes nothing
      {QAbstractSlider::SliderPageStepSub, h},
      {QAbstractSlider::SliderPageStepSub, 0},  // clamped
      {QAbstractSlider::SliderToMinimum, 0},
      {QAbstractSlider::SliderPageStepAdd, 30 * h},
      {QAbstractSlider::SliderPageStepAdd, std::min(60 * h, max)},
      {QAbstractSlider::SliderPageStepAdd, std::min(90 * h, max)},
  };
  for (const Step& s : steps) {
    Vertical()->triggerAction(s.action);
    EXPECT_EQ(Vertical()->value(), s.expected) << "action " << s.action;
  }
  // A drag sets any pixel value, not only whole rows: 123 is kept as it is.
  Vertical()->setSliderPosition(123);  // a dragged thumb
  EXPECT_EQ(Vertical()->value(), 123);
}

// The viewport shows the surface's region that starts at the scroll value, first at 0 and then one
// page down; the inequality proves the two regions differ, so the match is not two blank images.
TEST_F(PreviewTest, PaintCopiesTheOffScreenImageFromTheScrollPosition) {
  const QImage top = Shown();
  const QSize view = dialog.Preview()->viewport()->size();
  const QImage surface = dialog.Preview()->Surface().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(top, surface.copy(QRect(QPoint(0, 0), view)));

  Vertical()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  const int y = Vertical()->value();
  ASSERT_GT(y, 0);
  const QImage scrolled = Shown();
  EXPECT_EQ(scrolled, surface.copy(QRect(QPoint(0, y), view)));
  EXPECT_NE(scrolled, top);

  // Back at the top so the saved screenshot shows the form's first rows.
  Vertical()->setSliderPosition(0);
  dialog.grab().save(testing::ScreenshotDir() + QStringLiteral("/request_form_preview.png"));
}

// ---- The offer after a save ---------------------------------------------------------------

TEST(OfferRequestForm, ViewFollowsOnlyAnAcceptedQuestion) {
  WriterContext record = SavedRecord();
  testing::ScriptedPrintServices printing;
  {
    // With no script the question is cancelled, and the one dialog run shows that the view never
    // opened.
    ScriptedUiServices ui;  // the question is cancelled
    EXPECT_FALSE(OfferRequestForm(record, &ShippedPart(), 0, ui, printing, nullptr));
    EXPECT_EQ(ui.dialogsRun, 1);
  }
  ScriptedUiServices ui;
  QStringList seen;
  // Only the question has the part-number edit; in the view Control finds nothing and the script
  // closes it.
  ui.dialogScript = [&](QDialog& d) {
    seen << QString::fromLatin1(d.metaObject()->className());
    if (auto* partNo = Control<QLineEdit>(d, 1126)) {
      partNo->setText(QStringLiteral("AV-7"));
      Control<QPushButton>(d, 1)->click();
    } else {
      d.reject();  // the view is closed from its title bar
    }
  };
  // The result is true although the view was rejected: it follows the accepted question, whose
  // part number is now in the record.
  EXPECT_TRUE(OfferRequestForm(record, &ShippedPart(), 0, ui, printing, nullptr));
  EXPECT_EQ(seen, (QStringList{QStringLiteral("tolvarex::app::CGenerateFormDlg"),
                               QStringLiteral("tolvarex::app::CAVJViewDlg")}));
  EXPECT_STREQ(record.FormPartNo, "AV-7");
}

}  // namespace
}  // namespace tolvarex::app
