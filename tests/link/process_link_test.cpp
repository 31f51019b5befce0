/*
 * Checks that ScopedLinkOverride routes ProcessLink() to a given writer and clock only inside its
 * scope, and checks which texts ParseVendorId accepts: one to four hex digits, with or without 0x
 * or 0X. It rejects null, empty, zero, five digits, non-hex text, a leading space and a sign.
 */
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
    // Discover opened exactly one handle on the override's writer.
    EXPECT_EQ(writer.HandlesOpened(), 1u);
  }
  // After the scope, ProcessLink() is a different link.
  EXPECT_NE(&ProcessLink(), outer);
}

TEST(ProcessLinkTest, VendorNumberFromTheEnvironmentText) {
  struct Case {
    const char* text;
    std::optional<uint16_t> id;
  } cases[] = {{"0x1234", 0x1234},     {"1234", 0x1234},        {"0XABcd", 0xABCD},
               {"1", 0x0001},          {nullptr, std::nullopt}, {"", std::nullopt},
               {"0x", std::nullopt},   {"0", std::nullopt},     {"12345", std::nullopt},
               {"12g4", std::nullopt}, {" 1234", std::nullopt}, {"-1", std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseVendorId(c.text), c.id) << (c.text != nullptr ? c.text : "(null)");
  }
}

}  // namespace
}  // namespace tolvarex::backends
