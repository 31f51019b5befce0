#pragma once
// The bus to the writer on USB, in the platform's form: hidapi, or Windows' own HID stack.
#include "link/hid.h"

namespace tolvarex::backends {

// One for the life of the process, made at the first call.
[[nodiscard]] link::HidBus& UsbBus();

}  // namespace tolvarex::backends
