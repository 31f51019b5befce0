#pragma once
// The hex views of the engineer pages: how each kind is configured, and how a Now view marks
// the bytes that differ from its Set view.
#include <QSize>
#include <cstdint>
#include <span>
#include <vector>

namespace tolvarex::app {

class CHexEditBase;

// Editable, no address or character column, `rowBytes` a row, white with black text, filled
// with `length` bytes of 0xFF.
void SetUpSetView(CHexEditBase& view, uint32_t rowBytes, uint32_t length);
// Read-only and disabled, grey, red marks, `rowBytes` a row, emptied.
void SetUpNowView(CHexEditBase& view, uint32_t rowBytes);
// Editable block dump: 6-digit addresses, character column, 16 bytes a row, white, emptied.
void SetUpBlockView(CHexEditBase& view);

// The least size of a Set or Now view (no address or character column, no scroll bars) that
// shows one row of `rowBytes` whole, measured in the font the view has chosen: the templates
// follow the dialog's font, and a taller or wider fixed font would leave the row cut.
[[nodiscard]] QSize OneRowViewSize(CHexEditBase& view, uint32_t rowBytes);

[[nodiscard]] std::vector<uint8_t> ViewBytes(const CHexEditBase& view);
// LoadBytes of the whole vector; an empty one empties the view. Caret back on byte 0.
void LoadView(CHexEditBase& view, std::span<const uint8_t> bytes);

// Repaints `now` without marks, then marks every byte that differs from `set`, each mark
// staying next to the earlier ones. The marks stay until the next call, so they survive
// later repaints; with nothing differing the view paints plainly again.
void MarkDifferences(CHexEditBase& now, std::span<const uint8_t> set);

}  // namespace tolvarex::app
