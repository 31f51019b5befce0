#pragma once
// What the commands that send or save the window's options check first.
#include "tolvarex/tolvarex.h"

namespace tolvarex::app {

class OperationWindow;

// When an option field holds no valid value, logs that it stopped and names the field; true
// then. The record keeps a field's last valid value, which the screen no longer shows, so the
// command must not go on with it.
[[nodiscard]] bool RefuseInvalidOptions(OperationWindow& window);

// True when the record's options, written to the chip, turn its read protection on: the bit
// the part calls "SWDP" is checked.
[[nodiscard]] bool TurnsReadProtectionOn(const WriterContext& record, const BodyInfo& row);

}  // namespace tolvarex::app
