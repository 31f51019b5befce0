#pragma once
// The writer on USB through hidapi (hidraw backend).
#include <string>

#include "link/hid.h"

namespace tolvarex::link {

class HidapiBus final : public HidBus {
 public:
  // hid_init runs once per process on first construction; hid_exit at process exit.
  HidapiBus();

  [[nodiscard]] std::vector<HidDeviceInfo> Enumerate(uint16_t vendorId) override;
  [[nodiscard]] std::unique_ptr<HidDevice> Open(const HidDeviceInfo& info) override;
  [[nodiscard]] std::string OpenErrorText() const override { return openError_; }

 private:
  std::string openError_;
};

}  // namespace tolvarex::link
