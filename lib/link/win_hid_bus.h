#pragma once
// The writer on USB through Windows' own HID stack: SetupAPI lists the HID interfaces,
// CreateFileW opens one for overlapped I/O, the HID class driver carries feature reports and
// input reports.
#include <string>

#include "link/hid.h"

namespace tolvarex::link {

class WinHidBus final : public HidBus {
 public:
  // Every present HID interface is opened without read or write access, only to read its
  // attributes, so a device another program holds is never disturbed.
  [[nodiscard]] std::vector<HidDeviceInfo> Enumerate(uint16_t vendorId) override;
  // Read and write access, shared, overlapped; the report lengths come from the capabilities.
  [[nodiscard]] std::unique_ptr<HidDevice> Open(const HidDeviceInfo& info) override;
  [[nodiscard]] std::string OpenErrorText() const override { return openError_; }

 private:
  std::string openError_;
};

}  // namespace tolvarex::link
