#pragma once
// The USB backend (hidapi_bus.cpp, hid_descriptor.cpp) unchanged over the hidapi stand-in, which
// forwards to a strict virtual writer, once per naming convention of the nodes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/catalogue.h"
#include "hidapi_double.h"
#include "link/hidapi_bus.h"
#include "link/protocol.h"
#include "link/writer_link.h"
#include "sim/virtual_writer.h"

namespace tolvarex::link {

class HidapiBackend : public ::testing::TestWithParam<testing::hidapi_double::Platform> {
 protected:
  HidapiBackend() {
    writer.SetTiming(sim::TimingModel::FullSpeed());
    testing::hidapi_double::Attach(writer, GetParam());
  }
  ~HidapiBackend() override { testing::hidapi_double::Detach(); }
  void TearDown() override { EXPECT_EQ(writer.Violations(), std::vector<std::string>{}); }

  const PartRow& part = PartRows()[0];
  FakeClock clock;
  sim::VirtualWriter writer{clock, kWriterVendorId};
  HidapiBus bus;
  WriterLink link{bus, clock, kWriterVendorId};
};

inline std::string PlatformName(
    const ::testing::TestParamInfo<testing::hidapi_double::Platform>& p) {
  return p.param == testing::hidapi_double::Platform::Hidraw ? "hidraw" : "libusb";
}

}  // namespace tolvarex::link
