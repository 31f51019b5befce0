/*
 * Turns font metrics, client size and column options into pixel geometry in one pass with no side
 * effects. HexViewState::Relayout calls it and then clamps its scroll position to the limits
 * returned here.
 */
#include "hex_layout.h"

#include <algorithm>

namespace tolvarex::app {

HexLayout ComputeHexLayout(const HexLayoutInput& in) {
  HexLayout l;
  l.charWidth = std::max<uint32_t>(in.charWidth, 1);
  l.lineHeight = std::max<uint32_t>(in.lineHeight, 1);

  // When the client is smaller than twice the margin, right or bottom falls below left or top; the
  // next two lines collapse the area to zero size instead.
  l.textArea = {kTextMargin, kTextMargin, in.clientWidth - kTextMargin,
                in.clientHeight - kTextMargin};
  l.textArea.right = std::max(l.textArea.right, l.textArea.left);
  l.textArea.bottom = std::max(l.textArea.bottom, l.textArea.top);

  const auto h = static_cast<uint32_t>(l.textArea.Height());
  l.completeRows = h / l.lineHeight;
  const uint32_t partial = h % l.lineHeight;
  l.visibleRows = l.completeRows + (partial > 0 ? 1 : 0);
  l.lastRowHeight = partial > 0 ? partial : l.lineHeight;

  l.addressDigits = std::min(in.addressDigits, kMaxAddressDigits);
  l.addressWidth = in.showAddress ? l.addressDigits * l.charWidth + kColumnGap : 0;

  l.rowBytes = std::clamp<uint32_t>(in.configuredRowBytes, 1, kMaxRowBytes);
  // Each byte takes two digits and a space, and the last space is dropped: 16 bytes at 8 px give
  // (48 - 1) * 8 = 376 px.
  const uint32_t hexTextWidth = (3 * l.rowBytes - 1) * l.charWidth;
  l.hexX = l.addressWidth;
  l.hexWidth = hexTextWidth + kColumnGap;
  l.totalWidth = l.hexX + hexTextWidth;
  if (in.showChars) {
    l.charX = l.hexX + l.hexWidth;
    l.charColumnWidth = l.rowBytes * l.charWidth;
    l.totalWidth = l.charX + l.charColumnWidth;
  }

  // Rounds up in 64 bits so a length near 2^32 cannot overflow; 33 bytes at 16 per row need 3
  // rows.
  const uint32_t rowsNeeded =
      static_cast<uint32_t>((static_cast<uint64_t>(in.length) + l.rowBytes - 1) / l.rowBytes);
  l.maxTopRow = rowsNeeded > l.completeRows ? rowsNeeded - l.completeRows : 0;

  const auto textWidth = static_cast<uint32_t>(l.textArea.Width());
  l.maxOffset = l.totalWidth > textWidth ? l.totalWidth - textWidth : 0;
  return l;
}

}  // namespace tolvarex::app
