#include "hex_layout.h"

#include <algorithm>

namespace tolvarex {

HexLayout ComputeHexLayout(const HexLayoutInput& in) {
  HexLayout l;
  l.char_width = std::max<uint32_t>(in.char_width, 1);
  l.line_height = std::max<uint32_t>(in.line_height, 1);

  l.text_area = {kTextMargin, kTextMargin, in.client_width - kTextMargin,
                 in.client_height - kTextMargin};
  l.text_area.right = std::max(l.text_area.right, l.text_area.left);
  l.text_area.bottom = std::max(l.text_area.bottom, l.text_area.top);

  const auto h = static_cast<uint32_t>(l.text_area.Height());
  l.complete_rows = h / l.line_height;
  const uint32_t partial = h % l.line_height;
  l.visible_rows = l.complete_rows + (partial > 0 ? 1 : 0);
  l.last_row_height = partial > 0 ? partial : l.line_height;

  l.address_digits = std::min(in.address_digits, kMaxAddressDigits);
  l.address_width = in.show_address ? l.address_digits * l.char_width + kColumnGap : 0;

  l.row_bytes = std::clamp<uint32_t>(in.configured_row_bytes, 1, kMaxRowBytes);
  const uint32_t hex_text_width = (3 * l.row_bytes - 1) * l.char_width;
  l.hex_x = l.address_width;
  l.hex_width = hex_text_width + kColumnGap;
  l.total_width = l.hex_x + hex_text_width;
  if (in.show_chars) {
    l.char_x = l.hex_x + l.hex_width;
    l.char_column_width = l.row_bytes * l.char_width;
    l.total_width = l.char_x + l.char_column_width;
  }

  const uint32_t rows_needed =
      static_cast<uint32_t>((static_cast<uint64_t>(in.length) + l.row_bytes - 1) / l.row_bytes);
  l.max_top_row = rows_needed > l.complete_rows ? rows_needed - l.complete_rows : 0;

  const auto text_width = static_cast<uint32_t>(l.text_area.Width());
  l.max_offset = l.total_width > text_width ? l.total_width - text_width : 0;
  return l;
}

}  // namespace tolvarex
