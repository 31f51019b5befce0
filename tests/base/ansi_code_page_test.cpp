#include "base/ansi_code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvarex::base {
namespace {

TEST(AnsiCodePage, BothDirections) {
  struct {
    const char* codePage;
    std::string utf8;
    std::string ansi;
  } const cases[] = {
      {"CP936", "image.hex", "image.hex"},
      {"CP936", "图像.hex", "\xCD\xBC\xCF\xF1.hex"},
      {"CP1252", "caf\xC3\xA9", "caf\xE9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8, c.codePage), c.ansi);
    EXPECT_EQ(AnsiToUtf8(c.ansi, c.codePage), c.utf8);
  }
}

TEST(AnsiCodePage, WhatCannotBeConvertedBecomesQuestionMarks) {
  EXPECT_EQ(Utf8ToAnsi("a\xD7\x90z", "CP936"), "a?z");            // Hebrew alef: no CP936 form
  EXPECT_EQ(Utf8ToAnsi("a\xFF\xC3z\xE5\x9B", "CP936"), "a??z?");  // broken UTF-8
  EXPECT_EQ(AnsiToUtf8("a\x81", "CP936"), "a?");                  // lead byte cut off at the end
  EXPECT_EQ(Utf8ToAnsi("a\xC3\xA9", "NO-SUCH-PAGE"), "a?");
  EXPECT_EQ(AnsiToUtf8("a\xE9", "NO-SUCH-PAGE"), "a?");
}

TEST(AnsiCodePage, InvalidUtf8GivesOneQuestionMarkPerByte) {
  struct {
    std::string utf8;
    std::string ansi;
  } const cases[] = {
      {"\xE0\x80\x80", "???"},       // overlong
      {"\xC0\xAF", "??"},            // overlong
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
      {"\xE4\xB8"
       "A",
       "?A"},                     // a valid start cut short counts once
      {"A\xF0\x9F\x98", "A?"},    // the same at the end
      {"\x80\xBF", "??"},         // stray continuation bytes
      {"\xF0\x9F\x98\x80", "?"},  // a valid character without a CP936 form
      {"\xE4\xB8\xAD", "\xD6\xD0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8, "CP936"), c.ansi);
  }
}

TEST(AnsiCodePage, Cp936PrivateUseCodesAsWindows) {
  struct {
    std::string utf8;
    std::string ansi;
  } const cases[] = {
      {"\xEE\x80\x80", "\xAA\xA1"},  // U+E000, first of user-defined area 1
      {"\xEE\x88\xB3", "\xAF\xFE"},  // U+E233, last of area 1
      {"\xEE\x88\xB4", "\xF8\xA1"},  // U+E234, area 2
      {"\xEE\x93\x85", "\xFE\xFE"},  // U+E4C5
      {"\xEE\x93\x86", "\xA1\x40"},  // U+E4C6, area 3
      {"\xEE\x9D\xA5", "\xA7\xA0"},  // U+E765
      {"\xEE\x9D\xA6", "\xA2\xAB"},  // U+E766, free GB2312 codes from here on
      {"\xEE\xA0\x90", "\xD7\xFA"},  // U+E810
      {"\xEE\xA1\xA4", "\xFE\xA0"},  // U+E864, the last
      {"\xEF\xA3\xB5", "\xFF"},      // U+F8F5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToAnsi(c.utf8, "CP936"), c.ansi);
    EXPECT_EQ(AnsiToUtf8(c.ansi, "CP936"), c.utf8);
  }
  EXPECT_EQ(Utf8ToAnsi("\xEE\xA1\xA5", "CP936"), "?");  // U+E865: beyond the table
  EXPECT_EQ(AnsiToUtf8("a\xAA\xA1"
                       "b\xD6\xD0",
                       "GBK"),
            "a\xEE\x80\x80"
            "b\xE4\xB8\xAD");
  // Other code pages keep their own tables.
  EXPECT_EQ(Utf8ToAnsi("\xEE\x80\x80", "CP1252"), "?");
}

// glibc's "//IGNORE" drops what it cannot convert and still reports EILSEQ once all the input
// is used up; the conversion must end there instead of stepping past the text.
TEST(AnsiCodePage, IgnoringCodePageNameStaysInsideTheText) {
  const std::string emoji =
      "a\xF0\x9F\x98\x80"
      "b";
  const std::string toAnsi = Utf8ToAnsi(emoji, "CP936//IGNORE");
  EXPECT_TRUE(toAnsi == "ab" || toAnsi == "a?b") << toAnsi;
}

}  // namespace
}  // namespace tolvarex::base
