/*
 * Checks that ResultText maps each result code to the window's log text, that codes with no text
 * of their own, such as 0 and 125, fall back to "Fail", and that a second argument picks a text
 * from another set.
 */
#include "front/result_texts.h"

#include <gtest/gtest.h>

namespace tolvarex::front {
namespace {

TEST(ResultTexts, LogTextsOfTheWindow) {
  EXPECT_STREQ(ResultText(101), "Pass");
  EXPECT_STREQ(ResultText(102), "Fail");
  EXPECT_STREQ(ResultText(103), "HID W/R error");
  EXPECT_STREQ(ResultText(106), "Update FW user cancel");
  EXPECT_STREQ(ResultText(118), "AVJ PartNo not support !");
  EXPECT_STREQ(ResultText(123), "DUT no response");
  EXPECT_STREQ(ResultText(124), "Update FW refused: stand-in image");
  EXPECT_STREQ(ResultText(125), "Fail");
  EXPECT_STREQ(ResultText(0), "Fail");
  EXPECT_STREQ(ResultText(122, 1), "设置是空的");
}

}  // namespace
}  // namespace tolvarex::front
