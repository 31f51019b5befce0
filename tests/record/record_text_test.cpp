// The record's texts: CSV fields and lines, time bounds of a query, the setting's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "record/record_csv.h"
#include "record/record_location.h"
#include "record/record_time.h"

namespace tolvarex::record {
namespace {

TEST(CsvText, QuotesOnlyWhatNeedsItAndDisarmsFormulas) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"image.hex", "image.hex"},
      {"", ""},
      {"a,b.hex", "\"a,b.hex\""},
      {"say \"hi\".bin", "\"say \"\"hi\"\".bin\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {"\"", "\"\"\"\""},
      {"=HYPERLINK(1)", "'=HYPERLINK(1)"},
      {"+1", "'+1"},
      {"-2.hex", "'-2.hex"},
      {"@sum", "'@sum"},
      {"=a,b", "\"'=a,b\""},
      {"x=1", "x=1"},
      {"图像.hex", "图像.hex"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvText(c.text), c.field) << c.text;
}

TEST(CsvLine, EveryColumnInHeaderOrderWithEmptyForMissingValues) {
  RecordRow full;
  full.time = "2024-05-31T14:03:07.250Z";
  full.station = "line 3";
  full.writerPath = "/dev/hidraw2";
  full.writerSerial = "TVX-0042";
  full.part = "TQ47R210A4E2";
  full.operation = "Program";
  full.imageChecksum = 0x0A5E;
  full.imageName = "fw, \"rc1\".hex";
  full.serialNumber = 0xA000;
  full.resultCode = 101;
  full.milliseconds = 1234;
  EXPECT_EQ(CsvLine(full, "Pass"),
            "2024-05-31T14:03:07.250Z,line 3,/dev/hidraw2,TVX-0042,TQ47R210A4E2,Program,0A5E,"
            "\"fw, \"\"rc1\"\".hex\",0000A000,101,Pass,1234\r\n");
  RecordRow bare = full;
  bare.imageChecksum.reset();
  bare.imageName.clear();
  bare.serialNumber.reset();
  bare.resultCode = 105;
  EXPECT_EQ(CsvLine(bare, "Connect error"),
            "2024-05-31T14:03:07.250Z,line 3,/dev/hidraw2,TVX-0042,TQ47R210A4E2,Program,,,,105,"
            "Connect error,1234\r\n");
  // The header names as many columns as a line has.
  const auto commas = [](const std::string& s) { return std::count(s.begin(), s.end(), ','); };
  EXPECT_EQ(commas(CsvHeader()), commas(CsvLine(bare, "x")));
}

TEST(TimeBound, NamesAPrefixOfTheRecordTimes) {
  const struct {
    const char* text;
    const char* bound;  // nullptr: refused
  } cases[] = {
      {"2024-05-31", "2024-05-31"},
      {"2024-05-31T14", "2024-05-31T14"},
      {"2024-05-31 14:03", "2024-05-31T14:03"},
      {"2024-05-31t14:03:07", "2024-05-31T14:03:07"},
      {"2024-05-31T14:03:07.250Z", "2024-05-31T14:03:07.250"},
      {"2024-02-29", "2024-02-29"},
      {"2000-02-29", "2000-02-29"},
      {"1900-02-29", nullptr},
      {"2023-02-29", nullptr},
      {"2024-04-31", nullptr},
      {"2024-13-01", nullptr},
      {"2024-00-10", nullptr},
      {"2024-05-00", nullptr},
      {"2024-05-31T24", nullptr},
      {"2024-05-31T14:60", nullptr},
      {"2024-05-31T14:03:60", nullptr},
      {"2024-05-31T14:03:07.25", nullptr},
      {"2024-05-31T", nullptr},
      {"2024-05-31T14:", nullptr},
      {"2024-5-31", nullptr},
      {"2024/05/31", nullptr},
      {"2024-05-31x", nullptr},
      {"2024-05-31T14:03+02:00", nullptr},
      {"' OR 1=1 --", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto bound = ParseTimeBound(c.text);
    if (c.bound == nullptr) {
      EXPECT_FALSE(bound) << c.text << " -> " << *bound;
    } else {
      EXPECT_EQ(bound.value_or("(refused)"), c.bound) << c.text;
    }
  }
}

TEST(UtcText, FixedWidthWithMilliseconds) {
  using namespace std::chrono;
  EXPECT_EQ(UtcText(system_clock::time_point(milliseconds(0))), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(UtcText(system_clock::time_point(milliseconds(1717164187250))),
            "2024-05-31T14:03:07.250Z");
  const std::string now = UtcNow();
  ASSERT_EQ(now.size(), 24u);
  EXPECT_TRUE(ParseTimeBound(now)) << now;
}

TEST(RecordPathFrom, WordsTurnItOffOrOnAnythingElseIsAFile) {
  ::setenv("XDG_DATA_HOME", ::testing::TempDir().c_str(), 1);
  const std::string standard = DefaultRecordPath();
  EXPECT_EQ(standard, ::testing::TempDir() + (::testing::TempDir().ends_with("/") ? "" : "/") +
                          "tolvarex/production.db");
  for (const char* off : {"", "0", "off", "OFF", "no"}) EXPECT_FALSE(RecordPathFrom(off)) << off;
  for (const char* on : {"1", "on", "Yes"}) EXPECT_EQ(RecordPathFrom(on), standard) << on;
  EXPECT_EQ(RecordPathFrom("/srv/line3.db"), "/srv/line3.db");
  EXPECT_EQ(RecordPathFrom("offline.db"), "offline.db");
}

}  // namespace
}  // namespace tolvarex::record
