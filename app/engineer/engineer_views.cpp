/*
 * Configures the three kinds of hex view the engineer pages use and moves bytes into and out of
 * them. It also measures the size a one-row view needs in its own font, using the shared hex
 * layout. MarkDifferences compares a Now view with Set bytes. The view holds only one mark range,
 * so each differing byte gets its own range and its own off-screen paint with overlay paint on,
 * and the marks build up one after another.
 */
#include "engineer_views.h"

#include <QFontMetrics>
#include <QImage>
#include <algorithm>

#include "hex_edit_base.h"
#include "hex_layout.h"
#include "register_bits.h"

namespace tolvarex::app {
namespace {

const QColor kWhite(255, 255, 255);
const QColor kGrey(200, 200, 200);

// Address, hex and character areas all take the same background with black text.
void Colour(CHexEditBase& view, const QColor& background) {
  view.SetAddressColors(background, Qt::black);
  view.SetHexColors(background, Qt::black);
  view.SetCharColors(background, Qt::black);
  view.SetBackgroundColor(background);
}

// Paints one frame of the view off screen. With overlay paint on, the view combines it with
// what it shows, which is how each mark joins the earlier ones; a hidden page collects its
// marks this way too.
void PaintOnce(CHexEditBase& view) {
  QWidget* port = view.viewport();
  QImage scratch(port->size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  port->render(&scratch);
}

}  // namespace

void SetUpSetView(CHexEditBase& view, uint32_t rowBytes, uint32_t length) {
  view.ShowAddressColumn(false);
  view.ShowCharColumn(false);
  view.SetRowBytes(rowBytes);
  Colour(view, kWhite);
  view.SetReadOnly(false);
  // A new Set view holds `length` bytes of 0xFF, the blank value.
  const std::vector<uint8_t> ones(length, 0xFF);
  LoadView(view, ones);
}

void SetUpNowView(CHexEditBase& view, uint32_t rowBytes) {
  view.ShowAddressColumn(false);
  view.ShowCharColumn(false);
  view.SetRowBytes(rowBytes);
  Colour(view, kGrey);
  view.SetMarkColors(QColor(255, 0, 0), QColor(255, 190, 190), Qt::black);
  view.SetReadOnly(true);
  // Disabled as well as read-only, so the Now view cannot be typed into; it starts empty with the
  // caret at 0.
  view.setEnabled(false);
  view.LoadBytes(nullptr, 0);
  view.PlaceCaret(0, true);
}

void SetUpBlockView(CHexEditBase& view) {
  view.ShowAddressColumn(true);
  view.SetAddressDigits(6);
  view.ShowCharColumn(true);
  view.SetRowBytes(16);
  Colour(view, kWhite);
  view.SetReadOnly(false);
  view.LoadBytes(nullptr, 0);
}

QSize OneRowViewSize(CHexEditBase& view, uint32_t rowBytes) {
  view.ensurePolished();
  const QFontMetrics metrics(view.ViewFont());
  HexLayoutInput in;
  // Both metrics are kept at least 1, so a font reporting zero still yields a nonzero layout.
  in.charWidth = static_cast<uint32_t>(std::max(1, metrics.horizontalAdvance(QLatin1Char('0'))));
  in.lineHeight = static_cast<uint32_t>(std::max(1, metrics.height()));
  in.configuredRowBytes = rowBytes;
  const HexLayout layout = ComputeHexLayout(in);
  // frameWidth counts one side; the view's frame lies on both.
  const int frame = 2 * view.frameWidth();
  return {static_cast<int>(layout.totalWidth) + 2 * kTextMargin + frame,
          static_cast<int>(layout.lineHeight) + 2 * kTextMargin + frame};
}

std::vector<uint8_t> ViewBytes(const CHexEditBase& view) {
  std::vector<uint8_t> bytes(view.Length());
  // An empty view skips ReadBytes; the result of the read is not checked.
  if (!bytes.empty()) (void)view.ReadBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

void LoadView(CHexEditBase& view, std::span<const uint8_t> bytes) {
  // An empty span is passed as a null pointer with length 0.
  view.LoadBytes(bytes.empty() ? nullptr : bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void MarkDifferences(CHexEditBase& now, std::span<const uint8_t> set) {
  constexpr uint32_t kNone = CHexEditBase::kNone;
  // Overlay off and no mark, so the next paint starts from the plain picture.
  now.SetOverlayPaint(false);
  now.SetMarkRange(kNone, kNone);
  const std::vector<uint8_t> shown = ViewBytes(now);
  // Only bytes up to the shorter length are compared. Example: set FF 00 FF against now FF 01 FE
  // gives bytes 1 and 2.
  const std::vector<uint32_t> differing = DifferingBytes(set, shown);
  if (!differing.empty()) {
    // The first overlaid frame starts from the plain picture of the view.
    now.SetOverlayPaint(true);
    for (uint32_t byte : differing) {
      // One byte at a time. In the example, byte 1 is marked and painted, then byte 2 is painted
      // over that result, so both stay marked.
      now.SetMarkRange(byte, byte);
      // The byte is brought on screen before its frame is painted.
      now.ScrollIntoView(byte, byte, false);
      PaintOnce(now);
    }
    // The range is cleared while overlay paint stays on.
    now.SetMarkRange(kNone, kNone);
  }
  // Schedules the on-screen repaint of the viewport.
  now.viewport()->update();
}

}  // namespace tolvarex::app
