/*
 * Checks that BoundedCursor reads a six-byte block in order and big-endian through chained seeks.
 * It also checks that any read outside the block gives an empty result and fails the cursor for
 * good, and that Rest starts a new cursor at the current position.
 */
#include "project/bounded_cursor.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

namespace tolvarex {
namespace {

constexpr std::array<uint8_t, 6> kBytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};

TEST(BoundedCursor, ReadsInOrderBigEndian) {
  BoundedCursor c(kBytes);
  EXPECT_EQ(c.U8(), 0x12);
  // After U8 the position is 1, so Be32 takes 34 56 78 9A, first byte highest.
  EXPECT_EQ(c.Be32(), 0x3456789Au);
  EXPECT_EQ(c.U8(), 0xBC);
  EXPECT_TRUE(c.ok());
  EXPECT_EQ(c.SeekFromEnd(2).Be16(), 0x9ABC);
  EXPECT_EQ(c.Seek(4).Back(3).Be16(), 0x3456);
  EXPECT_TRUE(c.Seek(6).Bytes(0).has_value()) << "an empty read at the end is inside";
  EXPECT_TRUE(c.ok());
}

// Every way out of the block fails, and the cursor stays failed for later reads.
TEST(BoundedCursor, AnyReadOutsideFailsAndSticks) {
  struct Case {
    const char* what;
    std::function<bool(BoundedCursor&)> read;
  };
  // Skip(SIZE_MAX) from 3 would wrap to position 2 if the sum went unchecked.
  const Case cases[] = {
      {"past the end", [](BoundedCursor& c) { return c.Seek(5).Be16().has_value(); }},
      {"seek beyond", [](BoundedCursor& c) { return c.Seek(7).Bytes(0).has_value(); }},
      {"skip that wraps",
       [](BoundedCursor& c) { return c.Seek(3).Skip(SIZE_MAX).U8().has_value(); }},
      {"from the end of a shorter block",
       [](BoundedCursor& c) { return c.SeekFromEnd(7).U8().has_value(); }},
      {"back before the start",
       [](BoundedCursor& c) { return c.Seek(1).Back(2).U8().has_value(); }},
      {"long span", [](BoundedCursor& c) { return c.Bytes(7).has_value(); }},
  };
  for (const Case& k : cases) {
    BoundedCursor c(kBytes);
    EXPECT_FALSE(k.read(c)) << k.what;
    EXPECT_FALSE(c.ok()) << k.what;
    // Seek(0) alone would be in range, so an empty read here shows the failure is kept after the
    // seek.
    EXPECT_FALSE(c.Seek(0).U8().has_value()) << k.what << ": a failed cursor reads nothing";
  }
}

TEST(BoundedCursor, RestStartsAtThePosition) {
  BoundedCursor c(kBytes);
  c.Seek(4);
  BoundedCursor rest = c.Rest();
  EXPECT_EQ(rest.Be16(), 0x9ABC);
  EXPECT_FALSE(rest.U8().has_value());
  // The Rest of a failed cursor is failed too.
  EXPECT_FALSE(c.Seek(9).Rest().ok());
}

}  // namespace
}  // namespace tolvarex
