#include "front/image_checksum.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvarex::front {
namespace {

TEST(ImageChecksum, ByteSumCutTo16Bits) {
  EXPECT_EQ(ImageChecksum({}), 0);
  EXPECT_EQ(ImageChecksum(std::vector<uint8_t>{0x01, 0xFF}), 0x0100);
  // 258 bytes of 0xFF sum to 0x100FE: only the low 16 bits count.
  EXPECT_EQ(ImageChecksum(std::vector<uint8_t>(257, 0xFF)), 0xFFFF);
  EXPECT_EQ(ImageChecksum(std::vector<uint8_t>(258, 0xFF)), 0x00FE);
  EXPECT_EQ(ImageChecksum(std::vector<uint8_t>(65536 + 3, 0x01)), 3);
}

}  // namespace
}  // namespace tolvarex::front
