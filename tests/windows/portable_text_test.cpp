// Text rules that must come out alike on Linux (iconv, 32-bit wchar_t) and on Windows (code
// page calls, UTF-16): the same tables run in both builds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/code_page_converter.h"
#include "base/code_page_names.h"
#include "base/wide_text.h"

namespace tolvarex::base {
namespace {

// Each row is checked in both directions against the same pair, so a row passes only if
// WideFromUtf8 and Utf8FromWide are exact inverses on it; the empty row checks that empty text
// stays empty both ways.
TEST(WideText, Utf8ToWideAndBack) {
  struct Case {
    const char* utf8;
    const wchar_t* wide;
  };
  const Case cases[] = {
      {"", L""},
      {"C:\\work\\image.hex", L"C:\\work\\image.hex"},
      {"Gr\xC3\xBC\xC3\x9F", L"Gr\u00FC\u00DF"},
      {"\xE4\xB8\xAD\xE6\x96\x87.avj", L"\u4E2D\u6587.avj"},
      // Outside the BMP: a surrogate pair in UTF-16, one unit in UTF-32.
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(WideFromUtf8(c.utf8), c.wide);
    EXPECT_EQ(Utf8FromWide(c.wide), c.utf8);
  }
}

// Every row follows one rule: each byte that cannot start or continue a valid sequence becomes its
// own U+FFFD, so a two-byte row gives two, a three-byte row three, a four-byte row four, and a
// cut-short sequence gives one per byte while the ASCII byte after it survives.
TEST(WideText, EveryBrokenByteIsOneReplacementCharacter) {
  struct Case {
    const char* what;
    std::string utf8;
    const wchar_t* wide;
  };
  const Case cases[] = {
      {"lead byte at the end", "a\xC3", L"a\uFFFD"},
      {"stray continuation", "\x80x", L"\uFFFDx"},
      {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short before ASCII", "\xE4\xB8z", L"\uFFFD\uFFFDz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WideFromUtf8(c.utf8), c.wide);
  }
  // A lone surrogate unit has no UTF-8 form.
  const wchar_t lone[] = {L'a', static_cast<wchar_t>(0xD800), L'b', 0};
  // The literal is split because a hex escape runs on through every hex digit, so writing b
  // straight after \xBD would make it part of the escape.
  EXPECT_EQ(Utf8FromWide(lone),
            "a\xEF\xBF\xBD"
            "b");
}

// PathFromUtf8 and Utf8FromPath must carry non-ASCII names through std::filesystem::path
// unchanged, and filename() and parent_path() show that the '/' is still seen as a separator after
// conversion.
TEST(WideText, PathsKeepTheirUtf8Names) {
  const std::string name = "Projekt-\xC3\x84\xC3\x9F-\xE4\xB8\xAD\xE6\x96\x87.avj";
  const std::filesystem::path path = PathFromUtf8("dir/" + name);
  EXPECT_EQ(Utf8FromPath(path.filename()), name);
  EXPECT_EQ(Utf8FromPath(path.parent_path()), "dir");
}

// Names are matched case-insensitively, through aliases, with or without separators, and as a bare
// number; a nullopt row must be refused, whether it is empty, a prefix with no number, a number
// with letters after it, CP0, CP70000 or an unknown name.
TEST(CodePageNames, IconvNamesGiveWindowsNumbers) {
  struct Case {
    const char* name;
    std::optional<uint32_t> codePage;
  };
  const Case cases[] = {
      {"CP936", 936},
      {"cp936", 936},
      {"GBK", 936},
      {"MS936", 936},
      {"WINDOWS-936", 936},
      {"936", 936},
      {"GB18030", 54936},
      {"Shift_JIS", 932},
      {"BIG5", 950},
      {"EUC-KR", 51949},
      {"windows-1252", 1252},
      {"ISO-8859-1", 28591},
      {"ISO_8859-15", 28605},
      {"UTF-8", 65001},
      {"utf8", 65001},
      {"IBM437", 437},
      {"LATIN1", 28591},
      {"ISO-8859-12", std::nullopt},
      {"", std::nullopt},
      {"CP", std::nullopt},
      {"CP70000", std::nullopt},
      {"CP0", std::nullopt},
      {"KLINGON", std::nullopt},
      {"CP93x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WindowsCodePageOf(c.name), c.codePage);
  }
}

// All or nothing, never a look-alike: what the off-line serial text relies on.
TEST(CodePageConverter, WholeTextsOrNothing) {
  struct Case {
    const char* what;
    const char* to;
    const char* from;
    std::string in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {"Chinese to CP936", "CP936", "UTF-8", "\xE4\xB8\xAD\xE6\x96\x87", "\xD6\xD0\xCE\xC4"},
      {"back from CP936", "UTF-8", "CP936", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"ASCII is itself", "CP936", "UTF-8", "SN-0042", "SN-0042"},
      {"empty", "CP936", "UTF-8", "", ""},
      {"no code in CP936", "CP936", "UTF-8", "\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt},
      {"no best fit (a with macron)", "CP1252", "UTF-8", "\xC4\x81", std::nullopt},
      {"invalid UTF-8", "CP936", "UTF-8", "a\xFF", std::nullopt},
      {"lead byte without trail", "UTF-8", "CP936", "a\xD6", std::nullopt},
      {"Latin-1 to UTF-8", "UTF-8", "ISO-8859-1", "\xE9", "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CodePageConverter converter(c.to, c.from);
    // ok() is asserted before Convert, so a row that fails because the name pair was refused is
    // not mistaken for text that cannot be converted.
    ASSERT_TRUE(converter.ok());
    // Convert gives nullopt for the whole text when any character has no exact code in the target
    // or the input is malformed, never a partial or substituted result.
    EXPECT_EQ(converter.Convert(c.in), c.out);
  }
  // An unknown name makes the converter not ok, and Convert on such a converter still returns
  // nullopt.
  EXPECT_FALSE(CodePageConverter("KLINGON", "UTF-8").ok());
  EXPECT_EQ(CodePageConverter("KLINGON", "UTF-8").Convert("a"), std::nullopt);
}

}  // namespace
}  // namespace tolvarex::base
