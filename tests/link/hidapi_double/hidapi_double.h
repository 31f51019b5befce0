#pragma once
// A stand-in of the hidapi C API for tests: the functions the USB backend calls, forwarding to a
// virtual writer, so the backend's own sources run unchanged without hardware. On the hidraw
// platform it also publishes each node's report descriptor where the backend looks for it.
#include <cstdint>
#include <string>

#include "sim/virtual_writer.h"

namespace tolvarex::testing::hidapi_double {

// How the nodes are named: hidraw ("/dev/hidrawN", descriptor published) or the libusb backend
// ("bus-port:config.interface", no descriptor to read).
enum class Platform { Hidraw, Libusb };

// The writer behind the API until Detach; hid_* calls with nothing attached find no devices.
void Attach(sim::VirtualWriter& writer, Platform platform);
void Detach();
// Opens fail with EACCES, as a node without read/write permission does.
void RefuseOpens(bool refuse);
// On: a device that changes product number (writer to boot loader and back) comes back at a
// node it never had, as after a USB re-enumeration. Off (Attach's default): nodes follow the
// order of enumeration.
void RenumberOnRestart(bool on);
// The next `count` input reads fail with EINTR at once, as a read a signal lands in does.
void InterruptReads(uint32_t count);
// How many input reads failed that way since Attach.
[[nodiscard]] uint32_t InterruptedReads();
// The directory the double publishes descriptors under (the backend's hidraw sysfs root).
[[nodiscard]] std::string SysfsRoot();
// hid_* calls made since Attach.
[[nodiscard]] uint32_t Calls();

}  // namespace tolvarex::testing::hidapi_double
