// The window's plain logic: settings file, texts, log formats, option lists, image placement,
// the window's layout, recent files and dropped files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "code_image.h"
#include "dialog_units.h"
#include "file_drop_target.h"
#include "ini_file.h"
#include "language_texts.h"
#include "log_format.h"
#include "main_window_layout.h"
#include "operation_log.h"
#include "option_items.h"
#include "option_panel.h"
#include "recent_files.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::app {
namespace {

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::filesystem::path Path(const char* name) const {
    return std::filesystem::path(dir_.filePath(QString::fromUtf8(name)).toStdString());
  }
  void Write(const std::filesystem::path& path, const std::string& text) const {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const std::filesystem::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  QTemporaryDir dir_;
};

using IniFileTest = TempFolder;

TEST_F(IniFileTest, ReadsWithPrivateProfileRules) {
  const auto path = Path("a.ini");
  Write(path,
        "[Other]\nLanguage=9\n[ setting ]\r\n  LANGUAGE =  1 \r\nUpdateTips=\n"
        "Quoted=\"two words\"\nSigned=-12x\nText=abc\nBig=4294967297\n; Language=5\n");
  const IniFile ini(path);
  EXPECT_EQ(ini.GetInt("Setting", "Language", 7), 1);
  EXPECT_EQ(ini.GetInt("SETTING", "updatetips", 7), 7);  // empty value: the default
  EXPECT_EQ(ini.GetString("Setting", "UpdateTips", "x"), "");
  EXPECT_EQ(ini.GetString("Setting", "Quoted", ""), "two words");
  EXPECT_EQ(ini.GetInt("Setting", "Signed", 0), -12);
  EXPECT_EQ(ini.GetInt("Setting", "Text", 3), 0);
  EXPECT_EQ(ini.GetInt("Setting", "Big", 0), 1);
  EXPECT_EQ(ini.GetInt("Setting", "Missing", 4), 4);
  EXPECT_EQ(ini.GetString("Nowhere", "Language", "Fail"), "Fail");
}

TEST_F(IniFileTest, LongValuesAreCutAndMissingFilesGiveDefaults) {
  const auto path = Path("long.ini");
  Write(path, "[S]\nK=" + std::string(300, 'v') + "\n");
  EXPECT_EQ(IniFile(path).GetString("S", "K", ""), std::string(IniFile::kMaxValueLength, 'v'));
  EXPECT_EQ(IniFile(Path("none.ini")).GetInt("S", "K", 5), 5);
  // A folder where the file should be cannot be read or written.
  std::filesystem::create_directory(Path("folder.ini"));
  IniFile folder(Path("folder.ini"));
  EXPECT_EQ(folder.GetInt("S", "K", 6), 6);
  EXPECT_FALSE(folder.WriteString("S", "K", "1"));
}

TEST_F(IniFileTest, WriteChangesOnlyItsKey) {
  struct Case {
    const char* before;  // nullptr: no file
    const char* section;
    const char* key;
    const char* after;
  };
  const Case cases[] = {
      // A new file gets Windows line ends.
      {nullptr, "Setting", "Language", "[Setting]\r\nLanguage=1\r\n"},
      {"", "Setting", "Language", "[Setting]\r\nLanguage=1\r\n"},
      // The key keeps the file's spelling of its name.
      {"[Setting]\r\nLanguage = 0 \r\nUpdateTips=1\r\n", "setting", "LANGUAGE",
       "[Setting]\r\nLanguage=1\r\nUpdateTips=1\r\n"},
      {"[Setting]\nUpdateTips=1\n\n[Next]\nA=b\n", "Setting", "Language",
       "[Setting]\nUpdateTips=1\nLanguage=1\n\n[Next]\nA=b\n"},
      {"; comment\n[Other]\nX=y", "Setting", "Language",
       "; comment\n[Other]\nX=y\n[Setting]\nLanguage=1\n"},
      {"[Other]\r\nX=y", "Setting", "Language", "[Other]\r\nX=y\r\n[Setting]\r\nLanguage=1\r\n"},
      // CR-only files are lines too, and stay CR-only.
      {"[Setting]\rLanguage=0\rNext=2\r", "Setting", "Language", "[Setting]\rLanguage=1\rNext=2\r"},
      {"[Setting]\rA=0\r\r[B]\r", "Setting", "Language", "[Setting]\rA=0\rLanguage=1\r\r[B]\r"},
      // Only the first copy of a section is written, even when the key is in a later one.
      {"[A]\nX=1\n[a]\nLanguage=0\n", "A", "Language", "[A]\nX=1\nLanguage=1\n[a]\nLanguage=0\n"},
      // A line without '=' is a name without a value; the write gives it one.
      {"[Setting]\n Language \nLanguage=0\n", "Setting", "Language",
       "[Setting]\nLanguage=1\nLanguage=0\n"},
      // Mixed line ends stay as they are; the key line keeps its own end.
      {"[Setting]\r\nLanguage=0\nZ=1\r", "Setting", "Language", "[Setting]\r\nLanguage=1\nZ=1\r"},
      {"[Setting]", "Setting", "Language", "[Setting]\r\nLanguage=1\r\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto path = Path(("w" + std::to_string(n++) + ".ini").c_str());
    if (c.before != nullptr) Write(path, c.before);
    ASSERT_TRUE(IniFile(path).WriteString(c.section, c.key, "1"));
    EXPECT_EQ(Read(path), c.after) << "case " << n;
    EXPECT_EQ(IniFile(path).GetInt(c.section, c.key, 0), 1) << "case " << n;
  }
  // No temporary file is left beside the written ones.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Path(""))) {
    ++files;
  }
  EXPECT_EQ(files, std::size(cases));
}

TEST_F(IniFileTest, WindowsLineRules) {
  struct Case {
    const char* text;
    const char* section;
    const char* key;
    const char* fallback;
    const char* expected;
  };
  const Case cases[] = {
      {"[S]\nFlagOnly\nK=v\n", "S", "FlagOnly", "def", "def"},
      {"[S]\nFlagOnly\n", "S", "FlagOnly", "", ""},
      {"[S]\nFlagOnly\nFlagOnly=x\n", "S", "FlagOnly", "def", "def"},
      {"[S]\nK=v\n", "S", "Missing", "def  ", "def"},
      {"[S]\nK=v\n", "S", "Missing", " d e ", " d e"},
      {"[S]\nK=v\n", "S", "Missing", "   ", ""},
      {"[S]\nK=\n", "S", "K", "def  ", ""},
      {"[A]\nX=1\n[a]\nK=second\n", "A", "K", "def", "def"},
      {"[A]\nK=first\n[a]\nK=second\n", "a", "K", "def", "first"},
      {"[A]\nK=first\n[B]\nK=b\n[A]\nK=third\n", "B", "K", "def", "b"},
      {"[A]\rK=cr\rL=2\r", "A", "L", "def", "2"},
      {"[A]\rK=cr\rL=2\r", "A", "K", "def", "cr"},
      {"[A]\r\rK=x\r\n[B]\rK=y", "B", "K", "def", "y"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const auto path = Path(("r" + std::to_string(n++) + ".ini").c_str());
    Write(path, c.text);
    EXPECT_EQ(IniFile(path).GetString(c.section, c.key, c.fallback), c.expected) << "case " << n;
  }
}

TEST_F(IniFileTest, RewriteKeepsEveryByteOfLargeFiles) {
  // Up to the size limit every byte stays: a change of language once cut such a file.
  const auto path = Path("big.ini");
  std::string before = "[Setting]\r\nLanguage=0\r\n[Data]\r\n";
  for (int i = 0; before.size() < IniFile::kMaxFileBytes - 200; ++i) {
    before += "Line" + std::to_string(i) + "=" + std::string(100, 'x') + "\r\n";
  }
  before += "Tail=end";  // no line end after the last line
  Write(path, before);
  ASSERT_TRUE(IniFile(path).WriteString("Setting", "Language", "1"));
  std::string expected = before;
  expected.replace(expected.find("Language=0"), 10, "Language=1");
  EXPECT_TRUE(Read(path) == expected);
  ASSERT_TRUE(IniFile(path).WriteString("Data", "New", "v"));
  EXPECT_TRUE(Read(path) == expected + "\r\nNew=v\r\n");
  EXPECT_EQ(IniFile(path).GetString("Data", "Tail", ""), "end");
}

// A file past the limit, such as a planted sparse gigabyte or a run of NUL bytes, is not read:
// reads give the defaults and say why, and a write leaves it as it is.
TEST_F(IniFileTest, FilesPastTheLimitAreRefusedWhole) {
  const auto sparse = Path("sparse.ini");
  Write(sparse, "[Setting]\r\nLanguage=1\r\n");
  std::filesystem::resize_file(sparse, uint64_t{1} << 30);
  const auto nul = Path("nul.ini");
  Write(nul, "[Setting]\r\nLanguage=1\r\n" + std::string(IniFile::kMaxFileBytes, '\0'));
  for (const auto& path : {sparse, nul}) {
    const IniFile ini(path);
    EXPECT_EQ(ini.GetInt("Setting", "Language", 7), 7) << path;
    const std::optional<std::string> why = ini.Refusal();
    ASSERT_TRUE(why.has_value()) << path;
    EXPECT_EQ(*why, path.string() + ": larger than 1048576 bytes; not read, defaults used");
    const auto size = std::filesystem::file_size(path);
    EXPECT_FALSE(IniFile(path).WriteString("Setting", "Language", "0")) << path;
    EXPECT_EQ(std::filesystem::file_size(path), size) << path;
  }
  // A missing file is no refusal: it gives the defaults quietly.
  EXPECT_EQ(IniFile(Path("none.ini")).Refusal(), std::nullopt);
  Write(Path("small.ini"), "[Setting]\r\nLanguage=1\r\n");
  EXPECT_EQ(IniFile(Path("small.ini")).Refusal(), std::nullopt);
}

TEST(LanguageTextsTest, ResultTextsAndTitle) {
  struct Case {
    int32_t code;
    const char* english;
    const char* chinese;
  };
  const Case cases[] = {
      {0, "Fail", "失败"},
      {TVX_RESULT_SUCCESS, "Fail", "失败"},
      {TVX_RESULT_FAIL, "Fail", "失败"},
      {TVX_RESULT_SEND_ERROR, "HID W/R error", "HID装置读写错误"},
      {TVX_RESULT_ID_LOCKED, "ID Locked", "ID加密上锁"},
      {TVX_RESULT_OPEN_FILE_ERROR, "Open file error", "开启文件错误"},
      {TVX_RESULT_AVJ_MARKER, "Fail", "失败"},
      {TVX_RESULT_DUT_NO_RESPONSE, "DUT no response", "蕊片无反应"},
      {TVX_RESULT_STAND_IN_FIRMWARE, "Update FW refused: stand-in image", "拒绝更新FW: 替代映像"},
      {TVX_RESULT_STAND_IN_FIRMWARE + 1, "Fail", "失败"},
      {-1, "Fail", "失败"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(ResultText(c.code, 0), c.english) << c.code;
    EXPECT_STREQ(ResultText(c.code, 1), c.chinese) << c.code;
    EXPECT_STREQ(ResultText(c.code, -5), c.chinese) << c.code;
  }
  EXPECT_EQ(WindowTitle(0x01010000, 0), "Ardvelt Tolvarex test v1.1.0.0");
  EXPECT_EQ(WindowTitle(0x01010000, 1), "Ardvelt科技 Tolvarex test v1.1.0.0");
  EXPECT_EQ(WindowTitle(0xFF020304, 0), "Ardvelt Tolvarex test v255.2.3.4");
}

TEST(LogFormatTest, LinesAndElapsedTime) {
  EXPECT_EQ(FormatText("%03d - %s =>", 0, "Erase"), "000 - Erase =>");
  EXPECT_EQ(FormatText("%03d - %s =>", 1000, "Erase"), "1000 - Erase =>");
  EXPECT_EQ(FormatText("   [%.3f\"]\r\n", ElapsedSeconds(1000, 1250)), "   [0.250\"]\r\n");
  // Across the 32-bit wrap of the tick count.
  EXPECT_DOUBLE_EQ(ElapsedSeconds(0xFFFFFF00u, 0x00000100u), 0.512);
  EXPECT_EQ(VisibleLogText("000 - Auto ======>Start\n       Erase =>Pass   [0.1\"]\r\nx\r"),
            "000 - Auto ======>Start       Erase =>Pass   [0.1\"]\nx");
}

TEST(LogFormatTest, ControlCharactersInsideAPieceAreWrittenOut) {
  struct Case {
    std::string piece;
    std::string kept;
  };
  const Case cases[] = {
      // A file name that would forge a line of its own.
      {"x\n001 - Verify =>Pass   [0.010\"]\r\n.avj",
       "x\\n001 - Verify =>Pass   [0.010\"]\\r\\n.avj"},
      // The piece's own line end stays; one inside it does not.
      {"   [0.250\"]\r\n", "   [0.250\"]\r\n"},
      {"a\r\nb\r\n", "a\\r\\nb\r\n"},
      {"lone end\n", "lone end\\n"},
      {"tab\there\x1b[2J\x7f", "tab\\there\\x1B[2J\\x7F"},
      // C1 next line, the Unicode line and paragraph separators; other UTF-8 stays as it is.
      {"a\xc2\x85"
       "b\xe2\x80\xa8"
       "c\xe2\x80\xa9"
       "d",
       "a\\u0085b\\u2028c\\u2029d"},
      {"成功 C:\\dir\\file.hex", "成功 C:\\dir\\file.hex"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeLogText(c.piece), c.kept) << c.piece;
}

TEST(VerdictTest, WriterAndLinkFaultsAreNoVerdictOnTheChip) {
  for (int32_t code : {103, 104, 105, 106, 107, 108, 112, 124})
    EXPECT_EQ(VerdictOf(code), Verdict::kWriterError) << code;
  // What the chip or the target did: not identified, locked, a byte that differs, no power.
  for (int32_t code : {102, 109, 110, 120, 121, 123}) {
    EXPECT_EQ(VerdictOf(code), Verdict::kFail) << code;
    // ...unless the library says the link failed (a Program the writer never answered).
    EXPECT_EQ(VerdictOf(code, true), Verdict::kWriterError) << code;
  }
  EXPECT_EQ(VerdictOf(TVX_RESULT_SUCCESS, true), Verdict::kPass);
}

TEST(OptionItemsTest, ListsAndMemorySizes) {
  EXPECT_EQ(SplitItemList("0xFFFFF,0xFFFFE"), (std::vector<std::string>{"0xFFFFF", "0xFFFFE"}));
  EXPECT_EQ(SplitItemList("a,,b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitItemList("").empty());

  const auto whole = MemorySizeItems("ISP-IAP-SET01", 65536);
  ASSERT_EQ(whole.size(), 65u);
  EXPECT_EQ(whole.front(), "0 k");
  EXPECT_EQ(whole.back(), "64 k");
  const auto half = MemorySizeItems("ISP-IAP-SET02", 2048, 1);
  EXPECT_EQ(half, (std::vector<std::string>{"0.0 k", "0.5 k", "1.0 k", "1.5 k"}));
  EXPECT_EQ(MemorySizeItems("ISP-IAP-SET01", 4096, 4), std::vector<std::string>{"0 k"});
  EXPECT_TRUE(MemorySizeItems("ISP-IAP-SET01", 4096, 5).empty());
  EXPECT_TRUE(MemorySizeItems("OTHER", 4096).empty());
  EXPECT_EQ(MemorySizeText("ISP-IAP-SET02", 3), "1.5 k");
  EXPECT_EQ(MemorySizeText("ISP-IAP-SET01", 12), "12 k");
  EXPECT_EQ(MemorySizeText("OTHER", 12), "");
}

// Only a whole value of at most 20 bits counts; anything else is no value, never 0 or a prefix.
TEST(OptionPanelTest, Group0TextHoldsAValueOnlyWhenWhole) {
  const struct {
    const char* text;
    std::optional<uint32_t> value;
  } cases[] = {
      {"FFFFF", 0xFFFFF},    {"0", 0},
      {"abc12", 0xABC12},    {"00123", 0x123},
      {"", std::nullopt},    {"12G", std::nullopt},
      {"-1", std::nullopt},  {"100000", std::nullopt},
      {" 12", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tolvarex::app::ParseGroup0Text(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(CodeImageTest, AreaAddress) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"", 0},
      {"XYZ", 0},
      {"0000EC00", 0xEC00},
      {"ec00", 0xEC00},
      {"12G4", 0x12},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"100000000", 0xFFFFFFFF},
      {"00000000012", 0x12},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseAreaAddress(text), value) << text;
}

using ImageFileTest = TempFolder;

TEST_F(ImageFileTest, ReadsByExtensionAndChecksSizeFirst) {
  const std::string hexText = ":020000000102FB\n:00000001FF\n";
  Write(Path("a.Hex"), hexText);
  Write(Path("a.txt"), hexText);
  Write(Path("far.hex"), ":02000004FFFFFC\n:0100000000FF\n:00000001FF\n");
  Write(Path("data.bin"), std::string(100, '\x01'));

  const auto read = [&](const char* name, uint32_t address, uint32_t flash) {
    return ReadImageFile(QString::fromStdString(Path(name).string()), address, flash);
  };
  ImageRead hex = read("a.Hex", 0, 65536);
  ASSERT_EQ(hex.status, ImageReadStatus::kLoaded);
  EXPECT_EQ(hex.image, (std::vector<uint8_t>{1, 2}));
  ImageRead raw = read("a.txt", 0, 65536);
  ASSERT_EQ(raw.status, ImageReadStatus::kLoaded);
  EXPECT_EQ(raw.image.size(), hexText.size());

  EXPECT_EQ(read("far.hex", 0, 65536).status, ImageReadStatus::kTooLarge);
  EXPECT_EQ(read("data.bin", 0, 100).status, ImageReadStatus::kLoaded);
  EXPECT_EQ(read("data.bin", 1, 100).status, ImageReadStatus::kTooLarge);
  // The sum is not cut at 32 bits.
  EXPECT_EQ(read("data.bin", 0xFFFFFFF0u, 0xFFFFFFFFu).status, ImageReadStatus::kTooLarge);
  EXPECT_EQ(read("missing.bin", 0, 100).status, ImageReadStatus::kOpenError);
  EXPECT_EQ(ReadImageFile(dir_.path(), 0, 100).status, ImageReadStatus::kOpenError);
}

TEST(DialogUnitsTest, ScalesWithRounding) {
  const DialogUnits units(6, 13);
  EXPECT_EQ(units.ToPixels(7, 53, 60, 14), QRect(11, 86, 90, 23));
  EXPECT_EQ(units.X(574), 861);
  EXPECT_EQ(units.Y(339), 551);
  EXPECT_EQ(units.X(1), 2);  // 1.5 rounds away from zero
  EXPECT_EQ(units.X(-1), -2);
}

// A 100 x 100 window: a fixed strip on top, button columns of three (pitch 10, height 5) at
// both sides of the code frame, a panel below it and the log below it on the right.
MainWindowLayout SmallWindow(int minButtonGap = 1) {
  using Role = MainWindowLayout::Role;
  MainWindowLayout layout(QSize(100, 100), minButtonGap);
  layout.Add(1, Role::kFixed, QRect(0, 0, 100, 5));
  for (int i = 0; i < 3; ++i) {
    layout.Add(10 + i, Role::kLeftColumn, QRect(0, 10 + 10 * i, 10, 5));
    layout.Add(20 + i, Role::kRightColumn, QRect(90, 10 + 10 * i, 10, 5));
  }
  layout.Add(30, Role::kCodeFrame, QRect(20, 10, 60, 40));
  layout.Add(40, Role::kBelow, QRect(0, 60, 60, 30));
  layout.Add(50, Role::kBelowRight, QRect(70, 60, 30, 30));
  layout.Add(2, Role::kTopWide, QRect(20, 0, 60, 5));
  layout.Add(3, Role::kTopRight, QRect(85, 0, 10, 5));
  return layout;
}

TEST(MainWindowLayoutTest, GrowthGoesToTheFrameAndTheLogShortfallToTheFrameAndTheColumns) {
  const MainWindowLayout layout = SmallWindow();
  // Pitch 10 may close up to 5 + 1: by 4 of 10, and the columns span 20, so 8 pixels.
  EXPECT_EQ(layout.MaxShrink(), 8);
  EXPECT_EQ(layout.MinimumSize(), QSize(100, 92));
  struct Case {
    QSize client;
    int key;
    QRect expected;
  };
  const Case cases[] = {
      {{100, 100}, 30, QRect(20, 10, 60, 40)},
      {{100, 100}, 12, QRect(0, 30, 10, 5)},
      // 30 wider and 20 taller: the frame takes the width and half the height, the log the
      // width and the other half, the right column the width only.
      {{130, 120}, 30, QRect(20, 10, 90, 50)},
      {{130, 120}, 40, QRect(0, 70, 60, 30)},
      {{130, 120}, 50, QRect(70, 70, 60, 40)},
      {{130, 120}, 22, QRect(120, 30, 10, 5)},
      {{130, 120}, 12, QRect(0, 30, 10, 5)},
      {{130, 120}, 1, QRect(0, 0, 100, 5)},
      // The band above keeps its top: the wide one takes the width, the right one follows.
      {{130, 120}, 2, QRect(20, 0, 90, 5)},
      {{130, 120}, 3, QRect(115, 0, 10, 5)},
      {{100, 95}, 2, QRect(20, 0, 60, 5)},
      {{100, 95}, 3, QRect(85, 0, 10, 5)},
      // An odd gain: the frame's half is rounded down, the log has the rest.
      {{100, 107}, 30, QRect(20, 10, 60, 43)},
      {{100, 107}, 50, QRect(70, 63, 30, 34)},
      // 5 short: the frame gives it all, the band below rises whole, the columns close up.
      {{100, 95}, 30, QRect(20, 10, 60, 35)},
      {{100, 95}, 40, QRect(0, 55, 60, 30)},
      {{100, 95}, 50, QRect(70, 55, 30, 30)},
      {{100, 95}, 10, QRect(0, 10, 10, 5)},
      {{100, 95}, 11, QRect(0, 18, 10, 5)},
      {{100, 95}, 22, QRect(90, 25, 10, 5)},
      // Shorter than the columns allow: laid out at the shortest, still one pixel apart.
      {{100, 50}, 11, QRect(0, 16, 10, 5)},
      {{100, 50}, 12, QRect(0, 22, 10, 5)},
      {{100, 50}, 30, QRect(20, 10, 60, 32)},
      // Narrower than designed: nothing moves sideways.
      {{80, 100}, 22, QRect(90, 30, 10, 5)},
      {{100, 100}, 99, QRect()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(layout.Place(c.key, c.client), c.expected)
        << "key " << c.key << " in " << c.client.width() << "x" << c.client.height();
  }
}

TEST(MainWindowLayoutTest, ColumnsThatCannotCloseUpKeepTheWindowItsHeight) {
  // Buttons 5 high at pitch 10 with a gap of 5 are already as close as allowed.
  const MainWindowLayout packed = SmallWindow(5);
  EXPECT_EQ(packed.MaxShrink(), 0);
  EXPECT_EQ(packed.Place(12, QSize(100, 60)), QRect(0, 30, 10, 5));
  EXPECT_EQ(packed.Place(30, QSize(100, 60)), QRect(20, 10, 60, 40));
  MainWindowLayout noColumns(QSize(100, 100), 1);
  noColumns.Add(30, MainWindowLayout::Role::kCodeFrame, QRect(20, 10, 60, 40));
  EXPECT_EQ(noColumns.MinimumSize(), QSize(100, 100));
}

using RecentFilesTest = TempFolder;

TEST_F(RecentFilesTest, LatestFirstAtMostEightAndSavedWhole) {
  RecentFiles recent;
  const QString folder = dir_.path();
  for (int i = 0; i < 10; ++i) recent.Remember(folder + QStringLiteral("/f%1.hex").arg(i));
  recent.Remember(folder + QStringLiteral("/sub/../f7.hex"));  // the same file, written otherwise
  QStringList expected;
  for (int i : {7, 9, 8, 6, 5, 4, 3, 2}) expected << folder + QStringLiteral("/f%1.hex").arg(i);
  EXPECT_EQ(recent.Paths(), expected);
  EXPECT_TRUE(recent.Forget(expected[1]));
  EXPECT_FALSE(recent.Forget(expected[1]));
  // A path longer than a settings value is not kept rather than cut into another file's name.
  recent.Remember(folder + QLatin1Char('/') + QString(300, QLatin1Char('x')) +
                  QStringLiteral(".bin"));
  ASSERT_EQ(recent.Paths().size(), 8);

  const auto path = Path("Setting.ini");
  Write(path, "[RecentFiles]\r\nFile0=old\r\nFile7=stale\r\n[Setting]\r\nLanguage=1\r\n");
  IniFile settings(path);
  recent.Save(settings);
  EXPECT_EQ(settings.GetString("RecentFiles", "File0", "-"), "");
  EXPECT_EQ(settings.GetString("Setting", "Language", "-"), "1");
  RecentFiles loaded;
  loaded.Load(settings);
  EXPECT_EQ(loaded.Paths(), recent.Paths().mid(1));

  // Keys left empty in between are skipped; order stays.
  Write(path, "[RecentFiles]\nFile1=b\nFile3=\nFile5=a\n");
  loaded.Load(IniFile(path));
  EXPECT_EQ(loaded.Paths(), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
}

// A file name may hold line breaks on Linux; stored as a value they would end it and put lines
// of the file's choosing into the settings file.
TEST_F(RecentFilesTest, FileNameWithLineBreaksAddsNoSettings) {
  const QString name =
      dir_.path() + QStringLiteral("/a\n[Setting]\nLanguage=1\nWriterVendorId=0x1234\nb.bin");
  RecentFiles recent;
  recent.Remember(name);
  const auto path = Path("Setting.ini");
  IniFile settings(path);
  recent.Save(settings);
  EXPECT_EQ(settings.GetInt("Setting", "Language", 0), 0);
  EXPECT_EQ(settings.GetString("Setting", "WriterVendorId", ""), "");
  RecentFiles loaded;
  loaded.Load(settings);
  EXPECT_TRUE(recent.Paths().isEmpty()) << "a name no settings line can hold is not offered";
  EXPECT_TRUE(loaded.Paths().isEmpty()) << Read(path);
}

TEST(FileDropTargetTest, TakesOneLocalImageOrProjectFile) {
  const auto local = [](const char* path) { return QUrl::fromLocalFile(QString::fromUtf8(path)); };
  struct Case {
    QList<QUrl> urls;
    const char* expected;
  };
  const Case cases[] = {
      {{local("/d/a.hex")}, "/d/a.hex"},
      {{local("/d/A.HEX")}, "/d/A.HEX"},
      {{local("/d/a.bin")}, "/d/a.bin"},
      {{local("/d/p.Avj")}, "/d/p.Avj"},
      {{local("/d/notes.txt")}, ""},
      {{local("/d/hex")}, ""},
      {{local("/d/a.hex"), local("/d/b.hex")}, ""},
      {{QUrl(QStringLiteral("https://example.com/a.hex"))}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileDropTarget::LoadableFile(c.urls), QString::fromUtf8(c.expected))
        << (c.urls.isEmpty() ? std::string("none") : c.urls.first().toString().toStdString());
  }
}

}  // namespace
}  // namespace tolvarex::app
