#include "link/hid_descriptor.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvarex::link {
namespace {

// Vendor page, 64-byte input and output reports, 128-byte feature report, no report IDs.
// clang-format off
const std::vector<uint8_t> kWriterLike{
    0x06, 0x00, 0xFF,        // Usage Page (vendor)
    0x09, 0x01,              // Usage
    0xA1, 0x01,              // Collection (application)
    0x15, 0x00,              // Logical Minimum 0
    0x26, 0xFF, 0x00,        // Logical Maximum 255
    0x75, 0x08,              // Report Size 8
    0x95, 0x40,              // Report Count 64
    0x09, 0x01, 0x81, 0x02,  // Input
    0x09, 0x01, 0x91, 0x02,  // Output
    0x96, 0x80, 0x00,        // Report Count 128
    0x09, 0x01, 0xB1, 0x02,  // Feature
    0xC0};
// clang-format on

TEST(HidDescriptorTest, InputReportShape) {
  struct Case {
    const char* name;
    std::vector<uint8_t> descriptor;
    std::optional<uint16_t> length;
    bool numbered;
  };
  const Case cases[] = {
      {"writer-like", kWriterLike, 65, false},
      // Two numbered input reports of 8 and 3 x 12 bits: the larger one counts.
      {"numbered",
       {0x85, 0x01, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0x85, 0x02, 0x75, 0x0C, 0x95, 0x03, 0x81,
        0x02},
       9,
       true},
      // Push/pop restores the report size for the second input item of the same report.
      {"push pop",
       {0x75, 0x08, 0x95, 0x02, 0xA4, 0x75, 0x01, 0x81, 0x02, 0xB4, 0x81, 0x02},
       1 + 3,
       false},
      // A long item is skipped whole.
      {"long item", {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x04, 0x81, 0x02}, 5, false},
      {"no input", {0x75, 0x08, 0x95, 0x40, 0x91, 0x02}, std::nullopt, false},
      {"empty", {}, std::nullopt, false},
      {"truncated data", {0x75, 0x08, 0x96, 0x40}, std::nullopt, false},
      {"truncated long item",
       {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xFE, 0x05, 0x00},
       std::nullopt,
       false},
      {"pop without push", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xB4}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    const auto shape = InputReportShapeFromDescriptor(c.descriptor);
    ASSERT_EQ(shape.has_value(), c.length.has_value()) << c.name;
    if (!shape) continue;
    EXPECT_EQ(shape->length, *c.length) << c.name;
    EXPECT_EQ(shape->numberedReports, c.numbered) << c.name;
  }
}

TEST(HidDescriptorTest, HugeCountsAreCappedNotWrapped) {
  const std::vector<uint8_t> huge{0x77, 0xFF, 0xFF, 0xFF, 0xFF, 0x97, 0xFF,
                                  0xFF, 0xFF, 0xFF, 0x81, 0x02, 0x81, 0x02};
  const auto shape = InputReportShapeFromDescriptor(huge);
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->length, 0xFFFF);  // far above what any status read accepts
}

}  // namespace
}  // namespace tolvarex::link
