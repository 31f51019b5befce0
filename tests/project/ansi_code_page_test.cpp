/*
 * These tests convert text between UTF-8 and a named ANSI code page in both directions. Anything
 * that cannot be converted, including broken input and unknown code page names, becomes '?'. They
 * also check that SetRecordText cuts text on a character boundary and terminates it within a fixed
 * field, and that RecordText reads an unterminated field only up to the field's size.
 */
#include "project/ansi_code_page.h"

#include <gtest/gtest.h>

#include <string>

#include "project/record_text.h"

namespace tolvarex {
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
  // Each bad sequence gives one '?': the lone 0xFF, the 0xC3 lead byte followed by 'z', and the
  // 3-byte sequence cut short after two bytes.
  EXPECT_EQ(Utf8ToAnsi("a\xFF\xC3z\xE5\x9B", "CP936"), "a??z?");  // broken UTF-8
  EXPECT_EQ(AnsiToUtf8("a\x81", "CP936"), "a?");                  // lead byte cut off at the end
  EXPECT_EQ(Utf8ToAnsi("a\xC3\xA9", "NO-SUCH-PAGE"), "a?");
  EXPECT_EQ(AnsiToUtf8("a\xE9", "NO-SUCH-PAGE"), "a?");
}

TEST(RecordText, CutOnACharacterBoundaryAndTerminated) {
  char field[5];
  // A field of 5 chars holds 4 bytes plus the terminator; the 3-byte character would end at byte
  // 5, so it is dropped whole.
  SetRecordText(field, "ab图");  // 2 + 3 bytes do not fit in 4
  EXPECT_STREQ(field, "ab");
  SetRecordText(field, "abcd");
  EXPECT_STREQ(field, "abcd");
  const char unterminated[3] = {'x', 'y', 'z'};
  // The array has no terminator, so the read stops at its 3 bytes.
  EXPECT_EQ(RecordText(unterminated), "xyz");
}

}  // namespace
}  // namespace tolvarex
