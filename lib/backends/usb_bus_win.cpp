// The writer on USB through Windows' own HID stack; usb_bus_posix.cpp has the hidapi form.
#include "link/win_hid_bus.h"
#include "usb_bus.h"

namespace tolvarex::backends {

link::HidBus& UsbBus() {
  static link::WinHidBus usb;
  return usb;
}

}  // namespace tolvarex::backends
