/*
 * Checks that SetRecordText cuts UTF-8 only between characters and terminates the field, and that
 * RecordText reads an unterminated field.
 */
#include "project/record_text.h"

#include <gtest/gtest.h>

namespace tolvarex {
namespace {

TEST(RecordText, CutOnACharacterBoundaryAndTerminated) {
  char field[5];
  SetRecordText(field, "ab图");  // 2 + 3 bytes do not fit in 4
  EXPECT_STREQ(field, "ab");
  SetRecordText(field, "abcd");
  EXPECT_STREQ(field, "abcd");
  const char unterminated[3] = {'x', 'y', 'z'};
  EXPECT_EQ(RecordText(unterminated), "xyz");
}

}  // namespace
}  // namespace tolvarex
