// The writer on USB through hidapi; usb_bus_win.cpp has the Windows form.
#include "link/hidapi_bus.h"
#include "usb_bus.h"

namespace tolvarex::backends {

link::HidBus& UsbBus() {
  static link::HidapiBus usb;
  return usb;
}

}  // namespace tolvarex::backends
