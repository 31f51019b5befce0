/*
 * Drives the CHexEditBase widget through Qt Test with real painting, key, mouse, wheel and
 * clipboard events, and checks pixels grabbed from its viewport against text drawn separately in
 * the view's own font. The helpers in the anonymous namespace configure the two arrangements the
 * views are checked in, grab the viewport as RGB32, locate a byte's cell from State().Layout() and
 * count non-grey pixels. CheckPaintsBytes combines them into a glyph-by-glyph check that both font
 * tests reuse. Tests that need keyboard focus first show and activate a parent window through
 * ShowActive. Pixel positions come from the view's state layout, so the checks follow whatever
 * font metrics the view ends up with.
 */
#include "hex_edit_base.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <vector>

#include "hex_font.h"

using tolvarex::app::CHexEditBase;

namespace {

// Grey used for every configured colour, so any pixel that differs from it is ink or a colour the
// configuration did not set.
const QColor kGrey(200, 200, 200);

// The arrangement the main-window tests check: a six-digit address, 16 bytes a row, a character
// column and read-only, with grey backgrounds and black text everywhere.
void ConfigureMainWindowView(CHexEditBase& view) {
  view.ShowAddressColumn(true);
  view.SetAddressDigits(6);
  view.ShowCharColumn(true);
  view.SetRowBytes(16);
  view.SetReadOnly(true);
  view.SetAddressColors(kGrey, Qt::black);
  view.SetHexColors(kGrey, Qt::black);
  view.SetCharColors(kGrey, Qt::black);
  view.SetBackgroundColor(kGrey);
}

// A bare strip of four bytes a row with no address or character column. The mark colours are the
// only fills that are not grey, and the overlay test later expects the second one as the mark
// fill.
void ConfigureNowView(CHexEditBase& view) {
  view.ShowAddressColumn(false);
  view.ShowCharColumn(false);
  view.SetRowBytes(4);
  view.SetReadOnly(true);
  view.SetHexColors(kGrey, Qt::black);
  view.SetBackgroundColor(kGrey);
  view.SetMarkColors(QColor(255, 0, 0), QColor(255, 190, 190), Qt::black);
}

// Grabbing renders the viewport, so each call is also a paint step. The RGB32 conversion makes the
// result comparable with the images RenderText builds.
QImage Grab(CHexEditBase& view) {
  return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A pixel of byte `column`'s cell on visible row `row`, between its two digits and above the
// digits' tops: covered by fills, never by glyphs.
QPoint BytePoint(const CHexEditBase& view, uint32_t row, uint32_t column) {
  const tolvarex::app::HexLayout& l = view.State().Layout();
  // Each byte takes two digits and a space, so 3 * column + 1 characters reaches the left edge of
  // the low digit. For example, column 2 gives 7 characters past hexX.
  const int x =
      l.textArea.left + static_cast<int>(l.hexX) + static_cast<int>((3 * column + 1) * l.charWidth);
  const int y = l.textArea.top + static_cast<int>(row * l.lineHeight) + 1;
  return {x, y};
}

// `text` drawn as the view draws it, over `background`, `width` pixels wide and a line high.
QImage RenderText(const CHexEditBase& view, const QString& text, QColor background, int width) {
  const tolvarex::app::HexLayout& l = view.State().Layout();
  QImage image(width, static_cast<int>(l.lineHeight), QImage::Format_RGB32);
  image.fill(background);
  QPainter painter(&image);
  painter.setFont(view.ViewFont());
  painter.setPen(Qt::black);
  // Drawing at the ascent puts the glyphs where a line starting at y = 0 holds them. The
  // comparisons rely on the view placing each row's text the same way.
  painter.drawText(QPoint(0, QFontMetrics(view.ViewFont()).ascent()), text);
  return image;
}

bool IsInk(QRgb pixel) { return QColor(pixel) != kGrey; }

// Pixels other than the background in the rectangle (x, y, w, h) of `image`.
int InkIn(const QImage& image, int x, int y, int w, int h) {
  int ink = 0;
  for (int py = y; py < y + h; ++py) {
    for (int px = x; px < x + w; ++px) ink += IsInk(image.pixel(px, py)) ? 1 : 0;
  }
  return ink;
}

// Checks that `view` (main-window colours, wide enough for a row) shows `rows` full rows of the
// bytes 00, 11, ... FF and then half a row, as glyphs on its character grid. Each digit is
// drawn alone, in its own character cell, from the ink it leaves: a cell's first and second
// digit (the same digit in 00 ... FF) must leave the same pixels, every digit must differ from
// every other (a missing glyph would draw all sixteen alike, or nothing), the space between
// two bytes and every row past the data stay background.
void CheckPaintsBytes(CHexEditBase& view, const QString& screenshot) {
  // Two full rows and half a row, 16 * 2 + 8 = 40 bytes.
  constexpr int kRows = 2;
  std::vector<uint8_t> data(16 * kRows + 8);
  // (i % 16) * 0x11 gives 00, 11, ... FF along each row. Both digits of every byte are then the
  // same glyph, and row 1 repeats row 0.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((i % 16) * 0x11);
  view.LoadBytes(data.data(), static_cast<uint32_t>(data.size()));
  const QImage image = Grab(view);
  // Only the Noto run asks for a screenshot. It is written to the build's screenshot directory,
  // which is created when missing.
  if (!screenshot.isEmpty()) {
    QDir().mkpath(QStringLiteral(TOLVAREX_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(TOLVAREX_SCREENSHOT_DIR "/") + screenshot));
  }

  const tolvarex::app::HexLayout& l = view.State().Layout();
  const int cw = static_cast<int>(l.charWidth);
  const int lh = static_cast<int>(l.lineHeight);
  QVERIFY(cw > 1 && lh > 1);
  // Row kRows + 1 must be on screen as well, because the last check looks for ink there.
  QVERIFY2(static_cast<int>(l.visibleRows) > kRows + 1, "view too small for the check");
  const int hexLeft = l.textArea.left + static_cast<int>(l.hexX);
  // Cell `which` of a byte: 0 is the high digit, 1 the low digit and 2 the space after it. Each
  // cell is one character wide and one line high.
  auto digit = [&](int row, int byte, int which) {
    return image.copy(hexLeft + (3 * byte + which) * cw, l.textArea.top + row * lh, cw, lh);
  };
  for (int row = 0; row <= kRows; ++row) {
    // The last checked row holds only 8 bytes, and the cells past them must be blank.
    const int bytes = row < kRows ? 16 : 8;
    for (int byte = 0; byte < 16; ++byte) {
      const QImage high = digit(row, byte, 0);
      const QImage low = digit(row, byte, 1);
      if (byte >= bytes) {
        QVERIFY2(
            InkIn(high, 0, 0, cw, lh) == 0 && InkIn(low, 0, 0, cw, lh) == 0,
            qPrintable(QStringLiteral("ink past the data, row %1 byte %2").arg(row).arg(byte)));
        continue;
      }
      QVERIFY2(InkIn(high, 0, 0, cw, lh) > 0,
               qPrintable(QStringLiteral("no ink, row %1 byte %2").arg(row).arg(byte)));
      QVERIFY2(
          high == low,
          qPrintable(QStringLiteral("digits off the grid, row %1 byte %2").arg(row).arg(byte)));
      // Equal bytes in every row draw the same glyph, so a row drawn off the grid or in another
      // font would differ from row 0.
      QVERIFY2(high == digit(0, byte, 0),
               qPrintable(QStringLiteral("row %1 byte %2 differs from row 0").arg(row).arg(byte)));
      // The space after the byte, less a pixel each side for antialiased edges.
      if (byte + 1 < bytes) {
        QCOMPARE(InkIn(digit(row, byte, 2), 1, 0, cw - 2, lh), 0);
      }
    }
  }
  // The sixteen high digits on row 0 must differ pairwise. This catches a font that draws one
  // substitute glyph for all of them.
  for (int a = 0; a < 16; ++a) {
    for (int b = a + 1; b < 16; ++b) {
      QVERIFY2(
          digit(0, a, 0) != digit(0, b, 0),
          qPrintable(QStringLiteral("digits %1 and %2 look alike").arg(a, 0, 16).arg(b, 0, 16)));
    }
  }
  // 47 characters, 16 * 3 - 1, cover every byte cell of the row after the data.
  QCOMPARE(InkIn(image, hexLeft, l.textArea.top + (kRows + 1) * lh, 47 * cw, lh), 0);
}

// Without a window manager an X server gives the focus only to a window that is already mapped.
[[nodiscard]] bool ShowActive(QWidget& window) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  // Activation is requested only once the window is exposed, and QTest then waits until it is
  // active.
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

// Screenshot names carry the platform name, so runs on different platforms keep separate files.
QString PlatformSuffix() { return QGuiApplication::platformName(); }

}  // namespace

// Qt Test runs each private slot as a test function, in declaration order, and every slot builds
// its own widgets.
class HexEditBaseTest : public QObject {
  Q_OBJECT

 private slots:
  void mainWindowViewShowsText();
  void oversizedRowIsClamped();
  void selectionKeepsUnfocusedColours();
  void overlayKeepsEveryMark();
  void proportionalFontIsIgnored();
  void defaultFontPaintsBytes();
  void notoSansMonoPaintsBytes();
  void typingAndClipboard();
  void emptyViewPassesFocusOnTab();
  void wheelAndScrollBarAgree();
  void dragBelowAutoScrolls();
};

void HexEditBaseTest::mainWindowViewShowsText() {
  CHexEditBase view;
  ConfigureMainWindowView(view);
  view.resize(700, 200);
  std::vector<uint8_t> data(64);
  // Bytes 0..63 put 10..1F on the second row and 20..2F on the third, whose characters are the
  // printable ASCII run from space to slash.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  view.LoadBytes(data.data(), static_cast<uint32_t>(data.size()));
  const QImage image = Grab(view);

  const tolvarex::app::HexLayout& l = view.State().Layout();
  const int width = static_cast<int>(6 * l.charWidth);
  const int lh = static_cast<int>(l.lineHeight);
  // The second row starts at byte 16, which is 0x10, so its address in six digits reads 000010.
  const QImage row2 = image.copy(l.textArea.left, l.textArea.top + lh, width, lh);
  QCOMPARE(row2, RenderText(view, QStringLiteral("000010"), kGrey, width));
  // This inequality proves the comparison can fail, so the equal images above are not both blank.
  QVERIFY(row2 != RenderText(view, QStringLiteral("000000"), kGrey, width));
  const QImage row1 = image.copy(l.textArea.left, l.textArea.top, width, lh);
  QCOMPARE(row1, RenderText(view, QStringLiteral("000000"), kGrey, width));
  // Hex and character columns of row 2 read as plain text drawn in the view's font would.
  const int hexWidth = static_cast<int>(47 * l.charWidth);
  QCOMPARE(
      image.copy(l.textArea.left + static_cast<int>(l.hexX), l.textArea.top + lh, hexWidth, lh),
      RenderText(view, QStringLiteral("10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"), kGrey,
                 hexWidth));
  const int charWidth = static_cast<int>(16 * l.charWidth);
  QCOMPARE(image.copy(l.textArea.left + static_cast<int>(l.charX), l.textArea.top + 2 * lh,
                      charWidth, lh),
           RenderText(view, QStringLiteral(" !\"#$%&'()*+,-./"), kGrey, charWidth));
  // The grey configuration leaves no default colour anywhere.
  QCOMPARE(image.pixelColor(1, 1), kGrey);
  QCOMPARE(image.pixelColor(BytePoint(view, 1, 3)), kGrey);
}

void HexEditBaseTest::oversizedRowIsClamped() {
  CHexEditBase view;
  ConfigureMainWindowView(view);
  view.resize(700, 200);
  // The clamp is reported as a warning. ignoreMessage keeps it out of the log and makes the test
  // fail if it never appears.
  QTest::ignoreMessage(QtWarningMsg, "CHexEditBase: 5000 bytes a row clamped to 341");
  view.SetRowBytes(5000);
  std::vector<uint8_t> data(1000, 0x41);
  view.LoadBytes(data.data(), static_cast<uint32_t>(data.size()));
  const QImage image = Grab(view);
  const tolvarex::app::HexLayout& l = view.State().Layout();
  // 341 is the largest allowed row length, so the second row starts at 341 = 0x155 and its address
  // reads 000155.
  QCOMPARE(l.rowBytes, 341u);
  const int width = static_cast<int>(6 * l.charWidth);
  const int lh = static_cast<int>(l.lineHeight);
  QCOMPARE(image.copy(l.textArea.left, l.textArea.top + lh, width, lh),
           RenderText(view, QStringLiteral("000155"), kGrey, width));
}

void HexEditBaseTest::selectionKeepsUnfocusedColours() {
  QWidget window;
  // The line edit gives the focus somewhere to go, so the unfocused colours can be checked.
  auto* layout = new QVBoxLayout(&window);
  auto* view = new CHexEditBase;
  auto* other = new QLineEdit;
  layout->addWidget(view);
  layout->addWidget(other);
  window.resize(600, 300);
  std::vector<uint8_t> data(64, 0x11);
  view->LoadBytes(data.data(), static_cast<uint32_t>(data.size()));
  QVERIFY(ShowActive(window));
  view->setFocus();
  // Focus arrives through the event loop, hence the polling QTRY_VERIFY.
  QTRY_VERIFY(view->hasFocus());

  // From byte 2's high digit, two Shift+Right presses end on byte 3, so bytes 2 and 3 are
  // selected.
  view->PlaceCaret(2, true);
  QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
  QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
  QCOMPARE(view->State().SelectionFirst(), 2u);
  QCOMPARE(view->State().SelectionLast(), 3u);

  const QPalette palette = view->palette();
  const QColor focused = palette.color(QPalette::Active, QPalette::Highlight);
  // A focused selection uses the palette's Highlight colour and an unfocused one its Button
  // colour. The two must differ for the test to tell them apart.
  const QColor unfocused = palette.color(QPalette::Active, QPalette::Button);
  QVERIFY(focused != unfocused);
  const QPoint inside = BytePoint(*view, 0, 2);
  const QPoint outside = BytePoint(*view, 0, 5);
  QImage image = Grab(*view);
  QCOMPARE(image.pixelColor(inside), focused);
  // Byte 5 lies outside the selection and shows the colour the test expects for an unconfigured
  // view's byte fill, whether or not the view has focus.
  QCOMPARE(image.pixelColor(outside), QColor(180, 210, 190));

  other->setFocus();
  QTRY_VERIFY(!view->hasFocus());
  image = Grab(*view);
  QCOMPARE(image.pixelColor(inside), unfocused);
  QCOMPARE(image.pixelColor(outside), QColor(180, 210, 190));
}

void HexEditBaseTest::overlayKeepsEveryMark() {
  CHexEditBase view;
  ConfigureNowView(view);
  view.resize(300, 60);
  const uint8_t data[4] = {0x12, 0x34, 0x56, 0x78};
  view.LoadBytes(data, 4);
  // With overlay painting each frame is drawn over the previous one, so an earlier mark stays on
  // screen.
  view.SetOverlayPaint(true);
  view.SetMarkRange(0, 0);
  (void)Grab(view);
  view.SetMarkRange(2, 2);
  const QImage both = Grab(view);
  QVERIFY(both.pixelColor(BytePoint(view, 0, 0)) != kGrey);
  QVERIFY(both.pixelColor(BytePoint(view, 0, 2)) != kGrey);
  // Byte 1 was never marked and must stay grey, so the fills do not spread between cells.
  QCOMPARE(both.pixelColor(BytePoint(view, 0, 1)), kGrey);

  // Without overlay a frame replaces the last one, so only the newest mark shows.
  view.SetOverlayPaint(false);
  view.SetMarkRange(3, 3);
  const QImage last = Grab(view);
  QCOMPARE(last.pixelColor(BytePoint(view, 0, 0)), kGrey);
  QCOMPARE(last.pixelColor(BytePoint(view, 0, 2)), kGrey);
  // Byte 3 shows the fill colour, which is the second colour given to SetMarkColors.
  QCOMPARE(last.pixelColor(BytePoint(view, 0, 3)), QColor(255, 190, 190));
}

void HexEditBaseTest::proportionalFontIsIgnored() {
  CHexEditBase view;
  const QFont before = view.ViewFont();
  QVERIFY(tolvarex::app::MeasuresFixedPitch(before));
  // The character width is read after loading one byte and placing the caret. Every later read
  // repeats PlaceCaret before reading Layout.
  const uint32_t widthBefore = [&] {
    const uint8_t b = 0;
    view.LoadBytes(&b, 1);
    view.PlaceCaret(0, true);
    return view.State().Layout().charWidth;
  }();

  QFont proportional(QStringLiteral("DejaVu Sans"), 30);
  QVERIFY(!tolvarex::app::MeasuresFixedPitch(proportional));
  // A font that fails MeasuresFixedPitch leaves ViewFont and the character width as they were.
  view.setFont(proportional);
  QCOMPARE(view.ViewFont(), before);
  view.PlaceCaret(0, true);
  QCOMPARE(view.State().Layout().charWidth, widthBefore);

  QFont fixed = tolvarex::app::ChooseFixedFont();
  // A fixed font at 40 pixels must be accepted and must widen the cells beyond the default width.
  fixed.setPixelSize(40);
  QVERIFY(tolvarex::app::MeasuresFixedPitch(fixed));
  view.setFont(fixed);
  view.PlaceCaret(0, true);
  QVERIFY(view.State().Layout().charWidth > widthBefore);
}

void HexEditBaseTest::defaultFontPaintsBytes() {
  // The font runs set TOLVAREX_EXPECT_VIEW_FAMILY so that they prove which font they cover.
  const QByteArray expected = qgetenv("TOLVAREX_EXPECT_VIEW_FAMILY");
  // The optional reject variable names a family the run must not end up with.
  const QByteArray rejected = qgetenv("TOLVAREX_REJECT_VIEW_FAMILY");
  // A missing expected family skips the test rather than failing it, so hosts without that font
  // still pass.
  if (!expected.isEmpty() && !QFontDatabase::hasFamily(QString::fromUtf8(expected))) {
    QSKIP("the font this run is about is not installed");
  }
  CHexEditBase view;
  ConfigureMainWindowView(view);
  view.resize(700, 200);
  // QFontInfo reports the family actually resolved, not the one that was asked for.
  const QString family = QFontInfo(view.ViewFont()).family();
  if (!expected.isEmpty()) QCOMPARE(family, QString::fromUtf8(expected));
  if (!rejected.isEmpty()) QVERIFY2(family != QString::fromUtf8(rejected), qPrintable(family));
  QVERIFY2(tolvarex::app::MeasuresFixedPitch(view.ViewFont()), qPrintable(family));
  // An empty screenshot name saves nothing.
  CheckPaintsBytes(view, QString());
}

void HexEditBaseTest::notoSansMonoPaintsBytes() {
  const QString noto = QStringLiteral("Noto Sans Mono");
  if (!QFontDatabase::hasFamily(noto)) QSKIP("Noto Sans Mono is not installed");
  QFont font(noto, 11);
  // Listed as proportional by the font database, yet every glyph the view draws is as wide.
  QVERIFY(!QFontInfo(font).fixedPitch());
  QVERIFY(tolvarex::app::MeasuresFixedPitch(font));
  CHexEditBase view;
  ConfigureMainWindowView(view);
  view.resize(700, 200);
  // The view takes this font because it measures as fixed pitch, even though QFontInfo calls it
  // proportional.
  view.setFont(font);
  QCOMPARE(QFontInfo(view.ViewFont()).family(), noto);
  CheckPaintsBytes(view, QStringLiteral("hexview_noto_sans_mono_%1.png").arg(PlatformSuffix()));
}

void HexEditBaseTest::typingAndClipboard() {
  CHexEditBase source;
  source.resize(600, 200);
  const uint8_t ff[2] = {0xFF, 0xFF};
  source.LoadBytes(ff, 2);
  QSignalSpy changed(&source, &CHexEditBase::changed);
  // '1' fills byte 0's high digit and 'A' its low one, giving 0x1A and moving the caret to byte 1.
  // 'G' is not a hex digit, so only two changes are signalled.
  QTest::keyClicks(&source, QStringLiteral("1A"));
  QTest::keyClick(&source, Qt::Key_G);
  QCOMPARE(changed.count(), 2);
  uint8_t out[2] = {};
  QCOMPARE(source.ReadBytes(out, 2), 2u);
  QCOMPARE(out[0], uint8_t{0x1A});
  QCOMPARE(out[1], uint8_t{0xFF});

  // Ctrl+A selects both bytes, and Ctrl+C puts both text and a binary block on the clipboard.
  QTest::keyClick(&source, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&source, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  QVERIFY(mime != nullptr);
  QCOMPARE(mime->text(), QStringLiteral("1A FF\n"));
  // The binary block is a four-byte count, low byte first, followed by the bytes.
  QCOMPARE(mime->data(CHexEditBase::kBinaryDataMimeType), QByteArray("\x02\0\0\0\x1A\xFF", 6));

  CHexEditBase target;
  target.resize(600, 200);
  std::vector<uint8_t> zeros(8, 0);
  target.LoadBytes(zeros.data(), 8);
  // With the caret on the last byte, only 0x1A of the two bytes in the block fits. One change is
  // signalled and byte 7 becomes 0x1A.
  target.PlaceCaret(7, true);
  QSignalSpy pasted(&target, &CHexEditBase::changed);
  QTest::keyClick(&target, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(pasted.count(), 1);
  QCOMPARE(target.ReadBytes(zeros.data(), 8), 8u);
  QCOMPARE(zeros[7], uint8_t{0x1A});

  // Text alone on the clipboard is not taken, nor is anything taken when read-only.
  QGuiApplication::clipboard()->setText(QStringLiteral("55 55\n"));
  target.PlaceCaret(0, true);
  // With only text on the clipboard, Paste takes nothing.
  target.Paste();
  target.SetReadOnly(true);
  auto* block = new QMimeData;
  block->setData(CHexEditBase::kBinaryDataMimeType, QByteArray("\x01\0\0\0\x77", 5));
  // The clipboard takes ownership of the QMimeData passed to setMimeData.
  QGuiApplication::clipboard()->setMimeData(block);
  target.Paste();
  QCOMPARE(pasted.count(), 1);
  QCOMPARE(target.ReadBytes(zeros.data(), 8), 8u);
  QCOMPARE(zeros[0], uint8_t{0});
  // Writable again: the block goes to the start of the selection left by the last paste.
  target.SetReadOnly(false);
  // The caret was placed on byte 0, yet the block lands on byte 7, where the selection from the
  // first paste still starts.
  target.Paste();
  QCOMPARE(pasted.count(), 2);
  QCOMPARE(target.ReadBytes(zeros.data(), 8), 8u);
  QCOMPARE(zeros[0], uint8_t{0});
  QCOMPARE(zeros[7], uint8_t{0x77});
}

void HexEditBaseTest::emptyViewPassesFocusOnTab() {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* before = new QLineEdit;
  auto* view = new CHexEditBase;
  auto* after = new QLineEdit;
  layout->addWidget(before);
  layout->addWidget(view);
  layout->addWidget(after);
  QVERIFY(ShowActive(window));
  // With zero bytes loaded the view can take focus, but it ignores typing, navigation, select-all
  // and paste.
  view->LoadBytes(nullptr, 0);
  QSignalSpy changed(view, &CHexEditBase::changed);

  // A click on the empty viewport still gives the view the focus.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(30, 10));
  QTRY_VERIFY(view->hasFocus());
  QTest::keyClicks(view, QStringLiteral("12"));
  QTest::keyClick(view, Qt::Key_End);
  QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
  QVERIFY(view->hasFocus());
  QCOMPARE(changed.count(), 0);
  QCOMPARE(view->Length(), 0u);
  // Tab and Shift+Tab leave the empty view for the next and previous widgets in the layout.
  QTest::keyClick(view, Qt::Key_Tab);
  QTRY_VERIFY(after->hasFocus());
  view->setFocus();
  QTRY_VERIFY(view->hasFocus());
  QTest::keyClick(view, Qt::Key_Tab, Qt::ShiftModifier);
  QTRY_VERIFY(before->hasFocus());

  // Only the window background shows.
  const QImage image = Grab(*view);
  // The middle of the viewport shows the colour the test expects for the window background.
  QCOMPARE(image.pixelColor(view->viewport()->width() / 2, view->viewport()->height() / 2),
           QColor(210, 210, 210));
}

void HexEditBaseTest::wheelAndScrollBarAgree() {
  CHexEditBase view;
  view.resize(600, 200);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  // 100 rows of 16 bytes, far more than a view 200 pixels high can show.
  std::vector<uint8_t> data(16 * 100, 0);
  view.LoadBytes(data.data(), static_cast<uint32_t>(data.size()));
  QScrollBar* bar = view.verticalScrollBar();
  // The scroll bar's range must end at the state's largest top row.
  QCOMPARE(uint32_t(bar->maximum()), view.State().Layout().maxTopRow);
  QVERIFY(bar->maximum() > 3);

  const QPoint middle = view.viewport()->rect().center();
  auto wheel = [&](int delta) {
    QWheelEvent event(middle, view.viewport()->mapToGlobal(middle), {}, QPoint(0, delta),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
  };
  // A full notch down scrolls one row, and the half notch after it moves no further.
  wheel(-120);
  wheel(-60);
  QCOMPARE(view.State().TopRow(), 1u);
  QCOMPARE(bar->value(), 1);
  // A page step moves by completeRows rows.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  QCOMPARE(view.State().TopRow(), 1u + view.State().Layout().completeRows);
  bar->setValue(bar->maximum());
  QCOMPARE(view.State().TopRow(), view.State().Layout().maxTopRow);
  // A huge upward wheel delta is clamped at row 0, and the scroll bar follows.
  wheel(120 * 1000);
  QCOMPARE(bar->value(), 0);
}

void HexEditBaseTest::dragBelowAutoScrolls() {
  CHexEditBase view;
  view.resize(600, 200);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  std::vector<uint8_t> data(16 * 100, 0);
  view.LoadBytes(data.data(), static_cast<uint32_t>(data.size()));
  QWidget* port = view.viewport();
  // Mouse events go straight to the viewport, where a scroll area receives them.
  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent event(type, at, port->mapToGlobal(at), Qt::LeftButton, held, {});
    QApplication::sendEvent(port, &event);
  };
  const QPoint start = BytePoint(view, 0, 1);
  send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  QCOMPARE(view.State().Anchor(), 1u);
  // Moving 40 pixels below the viewport with the button still held starts auto-scrolling.
  send(QEvent::MouseMove, QPoint(start.x(), port->height() + 40), Qt::LeftButton);
  QVERIFY(view.State().AutoScrollActive());
  // Scrolling runs on ticks from the event loop, so the test polls until at least three rows have
  // gone by. The selection follows the scroll and keeps its start at byte 1.
  QTRY_VERIFY(view.State().TopRow() >= 3);
  QVERIFY(view.State().SelectionLast() > 16 * 3);
  QCOMPARE(view.State().SelectionFirst(), 1u);
  QCOMPARE(view.verticalScrollBar()->value(), int(view.State().TopRow()));
  send(QEvent::MouseButtonRelease, QPoint(start.x(), port->height() + 40), Qt::NoButton);
  QVERIFY(!view.State().AutoScrollActive());
  const uint32_t stopped = view.State().TopRow();
  // Fifty milliseconds after the release the top row must not have moved, which shows the ticks
  // have stopped.
  QTest::qWait(50);
  QCOMPARE(view.State().TopRow(), stopped);
}

QTEST_MAIN(HexEditBaseTest)
#include "hex_edit_base_test.moc"
