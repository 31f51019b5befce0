// The request form's layout, its painting and the PDF the Print button writes.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <array>
#include <string>

#include "avj_view_dlg.h"
#include "form_fixtures.h"
#include "form_printing.h"
#include "qstring_print.h"
#include "request_form_layout.h"

namespace tolvarex::app {
namespace {

using testing::SavedRecord;
using testing::ShippedPart;

// With 8 × 16 pixel cells, x is a column times 8 and y a half-row times 8. The title at (320, 64)
// is column 40, row 4, and the frame runs from column 13, row 13.5 (104, 216) to column 95, row
// 45.5 (760, 728).
TEST(RequestFormLayout, TitleAndFrameSitOnTheCellGrid) {
  const WriterContext record = SavedRecord();
  const RequestFormLayout form = BuildRequestForm(record, &ShippedPart(), 8, 16);

  bool title = false;
  for (const FormText& t : form.texts) {
    if (t.text == QStringLiteral("Ardvelt AVJ3.0 Request Form v1.2")) {
      title = true;
      EXPECT_EQ(t.at, QPoint(320, 64));
    }
  }
  EXPECT_TRUE(title);

  // Matches a line in either direction, since only its two ends matter here.
  const auto has = [&](QPoint a, QPoint b) {
    for (const FormLine& l : form.lines) {
      if ((l.from == a && l.to == b) || (l.from == b && l.to == a)) return true;
    }
    return false;
  };
  EXPECT_TRUE(has({104, 216}, {760, 216}));
  EXPECT_TRUE(has({760, 216}, {760, 728}));
  EXPECT_TRUE(has({760, 728}, {104, 728}));
  EXPECT_TRUE(has({104, 728}, {104, 216}));
  // Divider, the half-row table lines and the signature lines.
  EXPECT_TRUE(has({264, 216}, {264, 472}));
  // Column 33 divides rows 13.5 to 29.5, row 21.5 crosses the frame, and column 54 splits rows
  // 35.5 to 43.5. The last two lines sit on row 8 (columns 20 to 50) and row 64 (columns 64 to
  // 84).
  EXPECT_TRUE(has({104, 344}, {760, 344}));
  EXPECT_TRUE(has({432, 568}, {432, 696}));
  EXPECT_TRUE(has({160, 128}, {400, 128}));
  EXPECT_TRUE(has({512, 1024}, {672, 1024}));
  // Nothing inside the frame's rows reaches past it.
  for (const FormLine& l : form.lines) {
    // Only lines lying wholly within the frame's rows are checked; lines outside them, such as the
    // one on row 8, may sit anywhere.
    if (std::min(l.from.y(), l.to.y()) < 216 || std::max(l.from.y(), l.to.y()) > 728) continue;
    EXPECT_GE(std::min(l.from.x(), l.to.x()), 104);
    EXPECT_LE(std::max(l.from.x(), l.to.x()), 760);
  }
}

TEST(RequestFormLayout, HalfRowsAreCutToWholePixels) {
  const RequestFormLayout form = BuildRequestForm(SavedRecord(), &ShippedPart(), 7, 15);
  // Row 13.5 of 15 pixels is 202.5: cut to 202; row 45.5 is 682.5: cut to 682.
  bool top = false, bottom = false;
  for (const FormLine& l : form.lines) {
    // Here direction matters: the top edge is expected from left to right and the bottom edge from
    // right to left.
    top = top || (l.from == QPoint(91, 202) && l.to == QPoint(665, 202));
    bottom = bottom || (l.from == QPoint(665, 682) && l.to == QPoint(91, 682));
  }
  EXPECT_TRUE(top);
  EXPECT_TRUE(bottom);
}

// column counts cells from the left; halfRow counts half rows, so 14 is row 7.
struct CellCase {
  int column;
  int halfRow;
  const char* text;
};

// Lets a failing parameter name its cell, for example "(10, 7)" for column 10, half row 14.
void PrintTo(const CellCase& c, std::ostream* os) {
  *os << "(" << c.column << ", " << c.halfRow / 2.0 << ")";
}

class RequestFormCells : public ::testing::TestWithParam<CellCase> {};

TEST_P(RequestFormCells, PrintsTheRecordAsItHoldsIt) {
  const CellCase& c = GetParam();
  const RequestFormLayout form = BuildRequestForm(SavedRecord(), &ShippedPart(), 8, 16);
  // TextAt finds the text anchored at that column and half row; an empty expectation, as on the
  // customer string row, is what it must give for that cell.
  EXPECT_EQ(form.TextAt(c.column, c.halfRow), QString::fromUtf8(c.text));
}

// Labels are padded so their colons line up. A group name is right-aligned in 15 columns from
// column 17, a bit name in 8 columns from column 27, and an absent slot shows a dash as both name
// and value.
INSTANTIATE_TEST_SUITE_P(
    SavedProject, RequestFormCells,
    ::testing::Values(
        CellCase{10, 14, "To      :"}, CellCase{21, 14, "Ardvelt Sales"},
        CellCase{10, 18, "From    :"}, CellCase{21, 18, "QA Lab"}, CellCase{10, 22, "Part No :"},
        CellCase{21, 22, "PN-4711"}, CellCase{15, 28, "MCU Body"},
        CellCase{15, 32, "AVJ File Name"}, CellCase{34, 32, "blinky.avj"},
        CellCase{34, 36, "blinky.hex"}, CellCase{34, 40, "Default ISP"},
        CellCase{15, 44, "Code Size"}, CellCase{34, 44, "4096"}, CellCase{56, 44, "Code Checksum"},
        CellCase{75, 44, "0xBEEF"}, CellCase{34, 48, "2024/03/05 14:07:09"},
        CellCase{56, 48, "Random Key"}, CellCase{75, 48, "12-34-AB-CD"},
        CellCase{15, 52, "Customer ID"}, CellCase{34, 52, "05"}, CellCase{56, 52, "ATPG Key"},
        CellCase{75, 52, "0A-0B"},
        // The shipped part does not ask for the customer string: its row stays empty.
        CellCase{15, 56, ""}, CellCase{34, 56, ""}, CellCase{15, 60, "Option"},
        CellCase{17, 64, "       IWDG_CNT :"}, CellCase{35, 64, "0x12345"},
        CellCase{17, 66, "              \u2014 :"}, CellCase{35, 66, "\u2014"},
        CellCase{17, 68, "              \u2014 :"}, CellCase{35, 68, "\u2014"},
        CellCase{58, 64, "              \u2014 :"}, CellCase{76, 64, "\u2014"},
        CellCase{27, 72, "    SWDP :"}, CellCase{38, 72, "Checked"}, CellCase{27, 74, "IWDGMODE :"},
        CellCase{38, 74, "Unchecked"},
        // Three columns wider than the slot: it starts early so that its colon stays in line.
        CellCase{24, 76, "IWDGINTMASK :"}, CellCase{38, 76, "Checked"},
        CellCase{27, 78, "  IWDGON :"}, CellCase{38, 78, "Unchecked"},
        CellCase{27, 80, "       \u2014 :"}, CellCase{38, 80, "\u2014"},
        CellCase{68, 72, "       \u2014 :"}, CellCase{79, 72, "\u2014"},
        CellCase{10, 96, "Liability :"},
        CellCase{10, 100,
                 "1.  Please help confirm if the above code information is the same as the one"},
        CellCase{10, 116, "    defense of a suit."}, CellCase{10, 122, "Customer's approved    :"},
        CellCase{57, 122, "Date :"}, CellCase{10, 126, "Ardvelt representative :"},
        CellCase{57, 126, "Date :"}));

struct GroupCase {
  int group;
  const char* name;
  const char* items;
  uint32_t value;
  const char* shown;
};

void PrintTo(const GroupCase& c, std::ostream* os) {
  *os << "group " << c.group << " " << c.name << " " << c.items << " = " << c.value;
}

class RequestFormGroupValue : public ::testing::TestWithParam<GroupCase> {};

// Group 0 is a number the option panel edits in hexadecimal; the other groups select an item.
TEST_P(RequestFormGroupValue, ShowsTheValueTheOptionPanelShows) {
  const GroupCase& c = GetParam();
  BodyInfo part = ShippedPart();
  // Only this group is replaced, and only its value is set in the record, so the rest of the form
  // stays as saved.
  part.Groups[c.group] = BodyGroup{c.name, c.items, 0};
  WriterContext record = SavedRecord();
  record.GroupValue[c.group] = c.value;
  const RequestFormLayout form = BuildRequestForm(record, &part, 8, 16);
  // Group g sits on row 32 + g, so group 2's half row is 68.
  const int halfRow = 2 * (32 + c.group);
  EXPECT_EQ(form.TextAt(35, halfRow), QString::fromUtf8(c.shown));
  // The label is the name right-aligned in 15 columns, followed by " :".
  EXPECT_EQ(form.TextAt(17, halfRow), QStringLiteral("%1 :").arg(QString::fromUtf8(c.name), 15));
}

// Group 0 prints five hex digits whatever its list holds, so 0xABC shows as 0x00ABC. For the
// memory groups, a value of 3 shows "3 k" with SET01 and "1.5 k", half as much, with SET02. In
// group 1, value 2 names the item "High", and 7, beyond the three items, shows as hex.
INSTANTIATE_TEST_SUITE_P(
    Lists, RequestFormGroupValue,
    ::testing::Values(GroupCase{0, "IWDG_CNT", "0xFFFFF,0xFFFFE", 0xFFFFF, "0xFFFFF"},
                      GroupCase{0, "IWDG_CNT", "0xFFFFF,0xFFFFE", 0xFFFFE, "0xFFFFE"},
                      // Small counts are counts, not places in the list.
                      GroupCase{0, "IWDG_CNT", "0xFFFFF,0xFFFFE", 0, "0x00000"},
                      GroupCase{0, "IWDG_CNT", "0xFFFFF,0xFFFFE", 1, "0x00001"},
                      GroupCase{0, "IWDG_CNT", "0xFFFFF,0xFFFFE", 0xABC, "0x00ABC"},
                      GroupCase{0, "CNT", "0x00010 ,Sixteen", 16, "0x00010"},
                      GroupCase{2, "ISP-memory", "ISP-IAP-SET01", 3, "3 k"},
                      GroupCase{2, "ISP-memory", "ISP-IAP-SET02", 3, "1.5 k"},
                      GroupCase{2, "IAP-memory", "ISP-IAP-SET02", 4, "2.0 k"},
                      GroupCase{2, "ISP-memory", "0,1", 1, "0x1"},
                      GroupCase{1, "Level", "Low,Mid,High", 2, "High"},
                      GroupCase{1, "Level", "Low,Mid,High", 7, "0x7"}));

// Names of any length up to what the slot can hold print whole with their colon, and their
// values start after them.
TEST(RequestFormLayout, LongOptionNamesKeepTheirWholeLabel) {
  // Two group names longer than the 15-column slot and two bit names longer than 8 columns, one of
  // each in each half.
  BodyInfo part = ShippedPart();
  part.Groups[1] = BodyGroup{"WATCHDOG_RELOAD_COUNT", "A,B", 0};    // 21 of 15 columns
  part.Groups[3] = BodyGroup{"BROWN_OUT_LEVEL_SETTING", "A,B", 0};  // 23, right half
  part.Bits[5].BitName = "LONG_BIT_NAME_20_CHR";
  part.Bits[7].BitName = "RIGHT_SIDE_BIT_NAME";
  // w is both the cell width and the width of each character in the checks below.
  const int w = 8;
  const RequestFormLayout form = BuildRequestForm(SavedRecord(), &part, w, 16);
  int labels = 0;
  for (const FormText& label : form.texts) {
    // 64 × 8 and 88 × 8 are pixel rows 32 and 44 at 16 pixels a row, the band that holds the
    // option labels.
    if (!label.text.endsWith(QStringLiteral(" :")) || label.at.y() < 64 * 8) continue;
    if (label.at.y() >= 88 * 8) continue;  // below the option area
    ++labels;
    SCOPED_TRACE(label.text.toStdString());
    // One cell per character, so the label ends at its anchor plus its length in cells.
    const int end = label.at.x() + static_cast<int>(label.text.size()) * w;
    ASSERT_TRUE(label.clip.has_value());
    EXPECT_LE(label.clip->left(), label.at.x());
    EXPECT_GE(label.clip->right() + 1, end);
    // The value on the same row, right of this label.
    const FormText* value = nullptr;
    // Picks the nearest text to the right on the same baseline as this label's value.
    for (const FormText& t : form.texts) {
      if (t.at.y() == label.at.y() && t.at.x() > label.at.x() &&
          (value == nullptr || t.at.x() < value->at.x())) {
        value = &t;
      }
    }
    ASSERT_NE(value, nullptr);
    // At least one blank cell separates each label from its value.
    EXPECT_GE(value->at.x(), end + w);
    EXPECT_FALSE(value->text.isEmpty());
    // The left half's values stay left of the divider at column 54, the right half's inside
    // the frame.
    EXPECT_LE(value->clip->right() + 1, (label.at.x() < 54 * w ? 54 : 95) * w);
  }
  EXPECT_EQ(labels, 4 + 8);
  // The 23-character label starts at column 14 and ends at column 36, so its value moves from
  // column 35 to 38.
  EXPECT_EQ(form.TextAt(14, 66), QStringLiteral("WATCHDOG_RELOAD_COUNT :"));
  EXPECT_EQ(form.TextAt(38, 66), QStringLiteral("A"));
}

TEST(RequestFormLayout, CustomerStringRowOnlyWhenThePartAsksForIt) {
  BodyInfo part = ShippedPart();
  // The row at half row 56 appears only when AskCustomerString is set; otherwise both of its cells
  // stay empty, as the cell cases show.
  part.AskCustomerString = 1;
  WriterContext record = SavedRecord();
  RequestFormLayout form = BuildRequestForm(record, &part, 8, 16);
  EXPECT_EQ(form.TextAt(15, 56), QStringLiteral("Customer String"));
  EXPECT_EQ(form.TextAt(34, 56), QStringLiteral("CUST-01"));

  // Sixteen bytes with no 0xFF print in full.
  std::memcpy(record.CustomerString, "0123456789ABCDEF", 16);
  form = BuildRequestForm(record, &part, 8, 16);
  EXPECT_EQ(form.TextAt(34, 56), QStringLiteral("0123456789ABCDEF"));
}

// Every clipped text starts inside its clip, and no clip reaches the frame's right edge at x 760;
// texts at or below the frame top are kept strictly inside the frame.
TEST(RequestFormLayout, EveryRecordTextIsConfinedToACellInsideTheFrameWidth) {
  const RequestFormLayout form = BuildRequestForm(SavedRecord(), &ShippedPart(), 8, 16);
  int clipped = 0;
  for (const FormText& t : form.texts) {
    if (!t.clip.has_value()) continue;
    ++clipped;
    SCOPED_TRACE(t.text.toStdString());
    EXPECT_TRUE(t.clip->contains(t.at));
    EXPECT_LT(t.clip->right(), 760);
    if (t.at.y() >= 216) {
      EXPECT_GT(t.clip->left(), 104);
      EXPECT_GT(t.clip->top(), 216);
      EXPECT_LT(t.clip->bottom(), 728);
    }
  }
  // Three entries, four wide rows, twelve split cells, "Option", 8 groups and 16 bits halves.
  EXPECT_EQ(clipped, 3 + 8 + 12 + 1 + 8 + 16);
}

// The form as the preview draws it, in the machine's form font.
struct Page {
  // The form font at 96 dots per inch and the cell size measured from it; the image is 100 cells
  // wide and kRequestFormRows cells tall.
  QFont font = RequestFormFont(96);
  QSize cell = RequestFormCell(font);
  QImage image{100 * cell.width(), kRequestFormRows* cell.height(), QImage::Format_RGB32};

  // Paints on a white page once, at construction, so the checks only read pixels.
  Page(const WriterContext& record, const BodyInfo* part) {
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    DrawRequestForm(painter, record, part, cell.width(), cell.height());
  }
  // A pixel counts as ink when its gray level is below 128.
  [[nodiscard]] bool Dark(int x, int y) const { return qGray(image.pixel(x, y)) < 128; }
  // Counts ink pixels with x0 ≤ x < x1 and y0 ≤ y < y1; 0 means the area is blank.
  [[nodiscard]] int DarkIn(int x0, int x1, int y0, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += Dark(x, y) ? 1 : 0;
    }
    return n;
  }
};

// Nine points at 96 dpi is 9 × 96 / 72 = 12 pixels, and doubling the dpi gives 24. Equal advances
// for '0' and 'W' show a fixed-pitch face.
TEST(RequestFormFont, IsFixedPitchAtNinePoints) {
  const QFont font = RequestFormFont(96);
  const QFontMetrics metrics(font);
  EXPECT_EQ(font.pixelSize(), 12);
  EXPECT_GT(metrics.horizontalAdvance(u'0'), 0);
  EXPECT_EQ(metrics.horizontalAdvance(u'0'), metrics.horizontalAdvance(u'W'));
  EXPECT_EQ(RequestFormFont(192).pixelSize(), 24);
}

TEST(RequestFormPainting, LongFieldsAreClippedToTheirCells) {
  BodyInfo part = ShippedPart();
  // part.Name and the group name point into longName, which lives until the test ends.
  const std::string longName(255, 'M');
  part.Name = longName.c_str();
  part.AskCustomerString = 1;
  part.Groups[1] = BodyGroup{longName.c_str(), "0,1", 0};
  part.Groups[2] = BodyGroup{"G2", "MMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMMM,x", 0};
  WriterContext record = SavedRecord();
  // Each field gets 255 'M's and a terminator at index 255.
  for (char* field : {record.ProjectPath, record.ImageName, record.IspName}) {
    std::memset(field, 'M', 255);
    field[255] = '\0';
  }
  for (char* field : {record.FormTo, record.FormFrom, record.FormPartNo}) {
    std::memset(field, 'M', 255);
    field[255] = '\0';
  }
  std::memcpy(record.CustomerString, "MMMMMMMMMMMMMMMM", 16);
  record.GroupValue[1] = 7;  // no such item: its number
  record.GroupValue[2] = 0;

  const Page page(record, &part);
  const int w = page.cell.width();
  const int h = page.cell.height();
  page.image.save(testing::ScreenshotDir() + QStringLiteral("/request_form_long_fields.png"));

  // Nothing at all right of the frame's right edge.
  EXPECT_EQ(page.DarkIn(95 * w + 2, page.image.width(), 0, page.image.height()), 0);
  // The long values do reach their cells' right edges: they are cut there, not dropped.
  for (int row : {7, 9, 11, 16, 18, 20}) {
    SCOPED_TRACE(row);
    EXPECT_GT(page.DarkIn(93 * w, 95 * w - 1, row * h, (row + 1) * h), 0);
  }
  // The frame's right edge itself is one line, not text running over it.
  for (int y = 14 * h; y < 45 * h; ++y)
    ASSERT_TRUE(page.Dark(95 * w, y) || page.Dark(95 * w - 1, y));
  // Group 1's name longer than its row is cut where its value keeps the room it needs, and
  // the value stays left of the divider column.
  EXPECT_GT(page.DarkIn(40 * w, 44 * w, 33 * h, 34 * h), 0);
  // Row 33 is group 1: its cut name reaches columns 40 to 44, its value fills 44 to 54, and
  // nothing is drawn between the divider column 54 and the frame.
  EXPECT_GT(page.DarkIn(44 * w, 54 * w, 33 * h, 34 * h), 0);
  EXPECT_EQ(page.DarkIn(54 * w, 95 * w - 1, 33 * h, 34 * h), 0);
  // Group 2's long item stays left of column 54 in its row, which has no right half.
  EXPECT_GT(page.DarkIn(50 * w, 54 * w, 34 * h, 35 * h), 0);
  // Row 34 holds group 2, whose long first item is cut at column 54.
  EXPECT_EQ(page.DarkIn(54 * w, 95 * w - 1, 34 * h, 35 * h), 0);
}

// The title is on row 4 with nothing above it, the last liability line is on row 58, and nothing
// is drawn from row 65 down.
TEST(RequestFormPainting, ShortFormFitsThePageAndShowsItsTexts) {
  const Page page(SavedRecord(), &ShippedPart());
  const int w = page.cell.width();
  const int h = page.cell.height();
  page.image.save(testing::ScreenshotDir() + QStringLiteral("/request_form_page.png"));
  EXPECT_GT(page.DarkIn(40 * w, 60 * w, 4 * h, 5 * h), 0);     // title
  EXPECT_EQ(page.DarkIn(0, page.image.width(), 0, 4 * h), 0);  // nothing above it
  EXPECT_GT(page.DarkIn(10 * w, 80 * w, 58 * h, 59 * h), 0);   // last liability line
  EXPECT_EQ(page.DarkIn(0, page.image.width(), 65 * h, page.image.height()), 0);
}

// ---- Print button: PDF and printer ------------------------------------------------------

class RequestFormOutput : public ::testing::Test {
 protected:
  // One file per test: ctest runs these tests as processes side by side.
  QString name =
      QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
  QString pdf = testing::ScreenshotDir() + QStringLiteral("/request_form_%1.pdf").arg(name);
  QString printed =
      testing::ScreenshotDir() + QStringLiteral("/request_form_printer_%1.pdf").arg(name);
  WriterContext record = SavedRecord();
  ScriptedUiServices ui;
  // Chooses whether OnPrint goes to PDF, to a printer or nowhere; it also records printer document
  // names and how often the output question was asked.
  testing::ScriptedPrintServices print;
};

// Turns each run of spaces and tabs into one space, so "To      :" matches "To :" whatever padding
// the layout text keeps.
QString Collapsed(QString text) {
  return text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
}

// With PDF output, OnPrint asks for a save path through ui, writes the form there and shows no
// message.
TEST_F(RequestFormOutput, PdfHoldsTheRecordTheGroupsAndTheLiabilityLines) {
  QFile::remove(pdf);
  print.output = FormOutput::kPdf;
  ui.saveAnswers << pdf;
  CAVJViewDlg dialog(record, &ShippedPart(), 0, ui, print);
  dialog.OnPrint();
  ASSERT_EQ(ui.saveFilters, QStringList{QStringLiteral("PDF File (*.pdf)")});
  ASSERT_TRUE(QFile::exists(pdf));
  EXPECT_TRUE(ui.messages.isEmpty());

  // pdftotext -layout keeps the page's lines in reading order, and "-" sends them to standard
  // output.
  const QString text = testing::RunTool(QStringLiteral("pdftotext"),
                                        {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) did not run";
  const QString flat = Collapsed(text);
  for (const char* expected :
       {"Ardvelt AVJ3.0 Request Form v1.2",
        "To : Ardvelt Sales",
        "From : QA Lab",
        "Part No : PN-4711",
        "AVJ File Name blinky.avj",
        "Code File Name blinky.hex",
        "ISP Code Name Default ISP",
        "Code Size 4096",
        "Code Checksum 0xBEEF",
        "AVJ Save Time 2024/03/05 14:07:09",
        "Random Key 12-34-AB-CD",
        "Customer ID 05",
        "ATPG Key 0A-0B",
        "Liability :",
        "1. Please help confirm if the above code information is the same as the one",
        "you offered before.",
        "2. Ardvelt only provides the MCU (HW) and device programming service. Ardvelt",
        "won't bear any responsibility if the content of code infringes upon any",
        "Intellectual Property.",
        "3. Ardvelt shall have, at its sole discretion, the right to settle or defend",
        "any suit. Purchaser shall provide Ardvelt with adequate information,",
        "assistance and collaboration as may be necessary in the settlement or",
        "defense of a suit.",
        "Customer's approved : Date :",
        "Ardvelt representative : Date :"}) {
    EXPECT_TRUE(flat.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                            << text.toStdString();
  }
  // The shipped part does not ask for the customer string, so the PDF has no such row.
  EXPECT_FALSE(flat.contains(QStringLiteral("Customer String")));
}

// "name : value" pairs of the option area, in the order the page reads: left to right, then
// down.
QStringList OptionRows(const QString& pageText) {
  // Only the text between the first "Option" and the first "Liability" is searched; if either is
  // missing or they are out of order, the list is empty.
  const qsizetype from = pageText.indexOf(QStringLiteral("Option"));
  const qsizetype to = pageText.indexOf(QStringLiteral("Liability"));
  QStringList rows;
  if (from < 0 || to < from) return rows;
  // A name, spaces, a colon and a value. With layout text, each line's left pair comes before its
  // right pair, which gives the page's reading order.
  static const QRegularExpression pair(QStringLiteral("(\\S+) +: *(\\S+)"));
  auto it = pair.globalMatch(pageText.mid(from, to - from));
  while (it.hasNext()) {
    const auto m = it.next();
    rows << m.captured(1) + QStringLiteral(" : ") + m.captured(2);
  }
  return rows;
}

// The signed page states every option word of the record: the count as a hexadecimal number
// and every box as checked or unchecked, each with its whole name.
TEST_F(RequestFormOutput, PdfStatesEveryOptionOfTheRecord) {
  // count goes to group 0 and bits to the first four option bits; rows is the expected reading of
  // the option area.
  struct Case {
    uint32_t count;
    std::array<int32_t, 4> bits;
    QStringList rows;
  };
  // Group 3 shares row 32 with group 0, bit 7 row 36 with bit 0; the absent slots are dashes.
  const QString dash = QStringLiteral("\u2014 : \u2014");
  const QList<Case> cases = {
      {0x12345,
       {1, 0, 1, 0},
       {QStringLiteral("IWDG_CNT : 0x12345"), dash, dash, dash, QStringLiteral("SWDP : Checked"),
        dash, QStringLiteral("IWDGMODE : Unchecked"), QStringLiteral("IWDGINTMASK : Checked"),
        QStringLiteral("IWDGON : Unchecked"), dash, dash, dash}},
      {0xFFFFF,
       {0, 1, 0, 1},
       {QStringLiteral("IWDG_CNT : 0xFFFFF"), dash, dash, dash, QStringLiteral("SWDP : Unchecked"),
        dash, QStringLiteral("IWDGMODE : Checked"), QStringLiteral("IWDGINTMASK : Unchecked"),
        QStringLiteral("IWDGON : Checked"), dash, dash, dash}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    record.GroupValue[0] = c.count;
    std::copy(c.bits.begin(), c.bits.end(), record.OptionBit);
    QFile::remove(pdf);
    // Writes the PDF directly, without the dialog or its output question.
    ASSERT_TRUE(WriteRequestFormPdf(pdf, record, &ShippedPart()));
    const QString text = testing::RunTool(QStringLiteral("pdftotext"),
                                          {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) did not run";
    EXPECT_EQ(OptionRows(text), c.rows) << text.toStdString();
  }

  // The page as an image, to be looked at.
  const QString png = QStringLiteral(TOLVAREX_FORM_PAGE_PNG);
  QFile::remove(png);
  // With -singlefile, pdftoppm adds ".png" to the prefix itself, so the path is passed with those
  // four characters removed; -r 110 sets the resolution.
  testing::RunTool(QStringLiteral("pdftoppm"),
                   {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"),
                    QStringLiteral("-singlefile"), pdf, png.chopped(4)});
  const QImage page(png);
  ASSERT_FALSE(page.isNull()) << "pdftoppm (poppler-utils) wrote no " << png.toStdString();
  EXPECT_GT(page.width(), 800);
}

TEST_F(RequestFormOutput, PdfPageIsNamedAvjAndLaidOutInNinetySixthsOfAnInch) {
  const QString pdf = testing::ScreenshotDir() + QStringLiteral("/request_form_direct.pdf");
  QFile::remove(pdf);
  ASSERT_TRUE(WriteRequestFormPdf(pdf, record, &ShippedPart()));
  // pdfinfo reports the document title and the page count.
  const QString info = testing::RunTool(QStringLiteral("pdfinfo"), {pdf});
  ASSERT_FALSE(info.isEmpty()) << "pdfinfo (poppler-utils) did not run";
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Title:\\s+AVJ\\n"))))
      << info.toStdString();
  EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));

  // Word boxes in points: 96 form units are 72 points.
  const QString boxes = testing::RunTool(QStringLiteral("pdftotext"),
                                         {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
  // Returns the top-left corner, in points, of the first word box whose text is exactly word, or
  // (-1, -1) when there is none.
  const auto corner = [&](const QString& word) {
    const QRegularExpression re(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>%1<")
                                    .arg(QRegularExpression::escape(word)));
    const auto m = re.match(boxes);
    return m.hasMatch() ? QPointF(m.captured(1).toDouble(), m.captured(2).toDouble())
                        : QPointF(-1, -1);
  };
  // Words that begin a text, so their boxes start on the cell grid.
  const QSize cell = RequestFormCell(RequestFormFont(96));
  const QPointF to = corner(QStringLiteral("To"));                // column 10, row 7
  const QPointF random = corner(QStringLiteral("Random"));        // column 56, row 24
  const QPointF liability = corner(QStringLiteral("Liability"));  // column 10, row 48
  ASSERT_GE(to.x(), 0) << boxes.toStdString();
  ASSERT_GE(random.x(), 0);
  ASSERT_GE(liability.x(), 0);
  // Column 10 to column 56 is 46 cells and row 7 to row 24 is 17 rows. Each form unit is 0.75
  // point, so 46 cells of width w span 34.5 × w points.
  EXPECT_NEAR(random.x() - to.x(), 46 * cell.width() * 0.75, 0.5);
  EXPECT_NEAR(random.y() - to.y(), 17 * cell.height() * 0.75, 0.5);
  // Row 48 is 41 rows below row 7, and the shared column 10 keeps both left edges together.
  EXPECT_NEAR(liability.y() - to.y(), 41 * cell.height() * 0.75, 0.5);
  EXPECT_NEAR(liability.x(), to.x(), 0.5);
}

TEST_F(RequestFormOutput, PrinterPathPrintsOnePageNamedAvj) {
  QFile::remove(printed);
  print.output = FormOutput::kPrinter;
  // Accepting the print dialog with the printer sent to a PDF file lets the printed page be read
  // back.
  print.printDialog = [&](QPrinter& printer) {
    // What a chosen printer does with the page, kept as a file.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    return true;
  };
  CAVJViewDlg dialog(record, &ShippedPart(), 0, ui, print);
  dialog.OnPrint();
  // One print job named "AVJ", and no save dialog on this path.
  EXPECT_EQ(print.printerDocNames, QStringList{QStringLiteral("AVJ")});
  ASSERT_TRUE(QFile::exists(printed));
  const QString text =
      testing::RunTool(QStringLiteral("pdftotext"), {printed, QStringLiteral("-")});
  EXPECT_TRUE(text.contains(QStringLiteral("12-34-AB-CD")));
  EXPECT_TRUE(ui.saveFilters.isEmpty());
}

// Each of the three choices is asked once, and none of them prints.
TEST_F(RequestFormOutput, CancelledChoicesPrintNothingAndKeepTheViewOpen) {
  const QString cancelled = testing::ScreenshotDir() + QStringLiteral("/cancelled_print.pdf");
  QFile::remove(cancelled);
  print.printDialog = [&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(cancelled);
    return false;
  };
  CAVJViewDlg dialog(record, &ShippedPart(), 0, ui, print);
  dialog.show();
  // kNone declines at the output question, so no print dialog opens.
  print.output = FormOutput::kNone;
  dialog.OnPrint();
  EXPECT_TRUE(print.printerDocNames.isEmpty());

  print.output = FormOutput::kPrinter;  // print dialog answers Cancel
  dialog.OnPrint();
  // The document name is recorded even though the dialog answers Cancel, so one entry appears but
  // no file is written.
  EXPECT_EQ(print.printerDocNames.size(), 1);

  print.output = FormOutput::kPdf;  // save dialog answers Cancel
  dialog.OnPrint();
  // One save dialog was opened, and its Cancel writes no file.
  EXPECT_EQ(ui.saveFilters.size(), 1);

  EXPECT_FALSE(QFile::exists(cancelled));
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(print.outputQuestions, 3);
}

// With language 1, a folder that does not exist makes OnPrint show that language's save-error
// message instead of returning quietly.
TEST_F(RequestFormOutput, UnwritablePdfIsReportedNotPassedOver) {
  print.output = FormOutput::kPdf;
  ui.saveAnswers << testing::ScreenshotDir() + QStringLiteral("/no such folder/form.pdf");
  CAVJViewDlg dialog(record, &ShippedPart(), 1, ui, print);
  dialog.OnPrint();
  EXPECT_EQ(ui.messages, QStringList{QStringLiteral("保存文件错误")});
}

}  // namespace
}  // namespace tolvarex::app
