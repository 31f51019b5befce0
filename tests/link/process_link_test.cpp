#include "backends/process_link.h"

#include <gtest/gtest.h>

#include "link/protocol.h"
#include "sim/virtual_writer.h"

namespace tolvarex::backends {
namespace {

TEST(ProcessLinkTest, OverrideRoutesTheProcessLinkAndRestores) {
  link::FakeClock clock;
  sim::VirtualWriter writer(clock, link::kWriterVendorId);
  link::WriterLink* outer = nullptr;
  {
    ScopedLinkOverride scoped(writer, clock);
    outer = &ProcessLink();
    EXPECT_EQ(&outer->bus(), &writer);
    EXPECT_EQ(&outer->clock(), &clock);
    EXPECT_TRUE(ProcessLink().Discover(link::kWriterProductId));
    ProcessLink().CloseLink();
    EXPECT_EQ(writer.HandlesOpened(), 1u);
  }
  EXPECT_NE(&ProcessLink(), outer);
}

}  // namespace
}  // namespace tolvarex::backends
