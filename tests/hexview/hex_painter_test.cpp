/*
 * Paints HexViewState frames with HexPainter straight into a QImage, without any widget, and
 * checks single pixels for the background, selection, mark and caret colours. Painted joins the
 * two. It sets the font, the colours and the metrics, loads eight bytes and lets a case adjust the
 * state. It then lays the state out and paints the frame, followed by the caret over it.
 */
#include "hex_painter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hex_font.h"
#include "hex_view_state.h"

namespace tolvarex::app {
namespace {

// The frames are painted into a client area of this size. The colours are all distinct, so a
// failing pixel names its source.
constexpr QSize kClient(400, 80);
const QColor kHexBackground(200, 200, 200);
const QColor kWindowBackground(210, 220, 230);
const QColor kMarkFill(255, 190, 190);
const QColor kSelectedFocused(20, 40, 200);
const QColor kSelectedUnfocused(90, 90, 90);

std::string Name(const QColor& colour) { return colour.name().toStdString(); }

// A frame painted into an image the size of the client area, as the widget paints it: the frame,
// then the caret over it.
struct Painted {
  HexViewState state;
  HexPainter painter;
  QImage image{kClient, QImage::Format_RGB32};

  explicit Painted(const std::function<void(HexViewState&)>& setUp) {
    painter.SetFont(ChooseFixedFont());
    HexColors& colors = painter.Colors();
    colors.hexBackground = kHexBackground;
    colors.windowBackground = kWindowBackground;
    colors.markFill = kMarkFill;
    colors.selectionBackgroundFocused = kSelectedFocused;
    colors.selectionBackgroundUnfocused = kSelectedUnfocused;
    // The metrics come from the painter's font, so the state's layout matches what is painted.
    state.SetMetrics(painter.CharWidth(), painter.LineHeight());
    state.SetClientSize(kClient.width(), kClient.height());
    const std::vector<uint8_t> bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    state.LoadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // The case's setup runs after the bytes are loaded and before EnsureLayout.
    setUp(state);
    state.EnsureLayout();
    QPainter target(&image);
    painter.PaintFrame(target, state, kClient);
    HexPainter::PaintCaret(target, state);
  }

  // A pixel of byte `column`'s cell in the first row, at its low digit's left edge and above
  // the digits: fills reach it, glyphs do not. As "#rrggbb", which a failure shows legibly.
  [[nodiscard]] std::string AtByte(uint32_t column) const {
    const HexLayout& l = state.Layout();
    // 3 * column + 1 characters into the hex column is the low digit's left edge. For byte 1 that
    // is 4 characters.
    const int x = l.textArea.left + static_cast<int>(l.hexX + (3 * column + 1) * l.charWidth);
    return Name(image.pixelColor(x, l.textArea.top + 1));
  }
};

void SelectBytes1And2(HexViewState& s) {
  s.PlaceCaret(1, true);
  s.KeyDown(HexKey::kRight, true);
  s.KeyDown(HexKey::kRight, true);
}

TEST(HexPainterTest, PaintsSelectionMarkAndCaretWithoutAWidget) {
  struct Case {
    const char* name;
    std::function<void(HexViewState&)> setUp;
    QColor atByte1;
  };
  const std::vector<Case> cases{
      {"plain", [](HexViewState&) {}, kHexBackground},
      {"selected, focused",
       [](HexViewState& s) {
         s.SetFocused(true);
         SelectBytes1And2(s);
       },
       kSelectedFocused},
      {"selected, unfocused", SelectBytes1And2, kSelectedUnfocused},
      {"marked", [](HexViewState& s) { s.SetMarkRange(1, 1); }, kMarkFill},
      {"selected over the mark",
       [](HexViewState& s) {
         s.SetMarkRange(1, 1);
         SelectBytes1And2(s);
       },
       kSelectedUnfocused},
      // The block caret inverts what lies under it.
      {"caret on the low digit",
       [](HexViewState& s) {
         s.SetFocused(true);
         s.PlaceCaret(1, false);
       },
       QColor(255 - 200, 255 - 200, 255 - 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Painted frame(c.setUp);
    EXPECT_EQ(frame.AtByte(1), Name(c.atByte1));
    // Byte 5 lies outside every selection and mark, and the bottom-right corner must show the
    // window background in every case.
    EXPECT_EQ(frame.AtByte(5), Name(kHexBackground));
    EXPECT_EQ(Name(frame.image.pixelColor(kClient.width() - 1, kClient.height() - 1)),
              Name(kWindowBackground));
  }
}

TEST(HexPainterTest, WithoutBytesOnlyTheWindowBackgroundShows) {
  const Painted frame([](HexViewState& s) {
    // Reloading with zero bytes leaves nothing but the window background, even when the view is
    // focused.
    s.LoadBytes(nullptr, 0);
    s.SetFocused(true);
  });
  const QImage expected = [] {
    QImage image(kClient, QImage::Format_RGB32);
    image.fill(kWindowBackground);
    return image;
  }();
  EXPECT_EQ(frame.image, expected);
}

}  // namespace
}  // namespace tolvarex::app
