// The record's texts: CSV fields and lines, time bounds of a query, the setting's words.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "record/record_csv.h"
#include "record/record_location.h"
#include "record/record_time.h"

namespace tolvarex::record {
namespace {

// Each case pairs an input with the exact field CsvText must return. Quotes are added only for a
// comma, a double quote, CR or LF, and inner quotes are doubled. A leading =, +, - or @ gets a
// single quote in front. When both rules apply, the prefix goes inside the quotes, so "=a,b"
// becomes '=a,b wrapped in quotes. An = that is not first, and non-ASCII text, pass unchanged.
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
  // The streamed input names the failing case, because the loop alone would not show which row
  // broke.
  for (const auto& c : cases) EXPECT_EQ(CsvText(c.text), c.field) << c.text;
}

TEST(CsvLine, EveryColumnInHeaderOrderWithEmptyForMissingValues) {
  // The header's column order is the order CsvLine writes the values in, so the two expected
  // strings below must change together.
  EXPECT_EQ(CsvHeader(),
            "id,row_uid,time,station,operator_name,tool_version,library_version,writer_path,"
            "writer_serial,part,operation,image_name,image_sha256,image_checksum,serial_series,"
            "serial_number,serial_text,serial_outcome,release_name,result_code,result_text,"
            "milliseconds,pending\r\n");
  // Every field is given a non-empty value so that a dropped or swapped column shows up as a
  // mismatch.
  RecordRow full;
  full.id = 7;
  full.rowUid = "line3-0007";
  full.time = "2024-05-31T14:03:07.250Z";
  full.station = "line 3";
  // The leading '-' makes this field come out as '-Li. This is the same formula prefix that
  // CsvText adds.
  full.operatorName = "-Li";
  full.toolVersion = "1.4.0";
  full.libraryVersion = "1.0.0.3";
  full.writerPath = "/dev/hidraw2";
  full.writerSerial = "TVX-0042";
  full.part = "TQ47R210A4E2";
  full.operation = "Program";
  // The comma and the quotes make this field quoted with its quotes doubled, which also checks
  // that CsvLine passes each field through CsvText.
  full.imageName = "fw, \"rc1\".hex";
  full.imageSha256 = std::string(64, 'a');
  // The checksum is written as 0x plus four upper-case hex digits (0x0A5E).
  full.imageChecksum = 0x0A5E;
  full.serialSeries = "LINE-A";
  // The serial number is written in decimal, so 0xA000 appears as 40960.
  full.serialNumber = 0xA000;
  full.serialText = "SN A000";
  full.serialOutcome = "written";
  full.releaseName = "rc1";
  full.resultCode = 101;
  full.resultText = "Pass";
  full.milliseconds = 1234;
  // The pending flag is written as 1 here and as 0 for the bare row.
  full.pending = true;
  // The row's own text wins over the one the caller would give its code.
  EXPECT_EQ(CsvLine(full, "something else"),
            "7,line3-0007,2024-05-31T14:03:07.250Z,line 3,'-Li,1.4.0,1.0.0.3,/dev/hidraw2,TVX-0042,"
            "TQ47R210A4E2,Program,\"fw, \"\"rc1\"\".hex\"," +
                std::string(64, 'a') +
                ",0x0A5E,LINE-A,40960,SN A000,written,rc1,101,Pass,1234,1\r\n");
  // A row as the record's first version left it: no checksum, image or serial, no text.
  RecordRow bare;
  // Every field left unset comes out as an empty field between commas, the checksum included.
  // Because resultText stays empty, the caller's "Connect error" fills the result_text column.
  bare.id = 8;
  bare.time = full.time;
  bare.station = full.station;
  bare.part = full.part;
  bare.operation = "Check ID";
  bare.resultCode = 105;
  bare.milliseconds = 9;
  EXPECT_EQ(CsvLine(bare, "Connect error"),
            "8,,2024-05-31T14:03:07.250Z,line 3,,,,,,TQ47R210A4E2,Check ID,,,,,,,,,105,"
            "Connect error,9,0\r\n");
}

// The accepted form is a date, optionally followed by the hour, minute, second and exactly three
// millisecond digits. A space or a lowercase t becomes 'T', and a trailing Z is dropped. Dates are
// checked against the calendar, so 2000 and 2024 take 29 February while 1900 and 2023 do not. Any
// cut-off component, offset, other separator, extra text or empty input gives nullopt.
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
      // gtest evaluates the streamed message only when the expectation fails, that is only when
      // bound holds a value, so *bound is read only then.
      EXPECT_FALSE(bound) << c.text << " -> " << *bound;
    } else {
      // value_or turns an unexpected refusal into a readable "(refused)" mismatch instead of
      // reading an empty optional.
      EXPECT_EQ(bound.value_or("(refused)"), c.bound) << c.text;
    }
  }
}

TEST(UtcText, FixedWidthWithMilliseconds) {
  using namespace std::chrono;
  // The epoch checks zero padding in every field, including the three millisecond digits.
  EXPECT_EQ(UtcText(system_clock::time_point(milliseconds(0))), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(UtcText(system_clock::time_point(milliseconds(1717164187250))),
            "2024-05-31T14:03:07.250Z");
  const std::string now = UtcNow();
  // The length is 24 because the text is 10 date characters, plus T, plus 8 time characters, plus
  // a dot, 3 millisecond digits and Z.
  ASSERT_EQ(now.size(), 24u);
  // UtcNow's text must be accepted as a query bound, so stored times and bounds share one format.
  EXPECT_TRUE(ParseTimeBound(now)) << now;
}

TEST(RecordPathFrom, WordsTurnItOffOrOnAnythingElseIsAFile) {
  ::setenv("XDG_DATA_HOME", ::testing::TempDir().c_str(), 1);
  // XDG_DATA_HOME was set just above, so the default path lands in the test's temporary folder. A
  // slash is added only when TempDir lacks a trailing one.
  const std::string standard = DefaultRecordPath();
  EXPECT_EQ(standard, ::testing::TempDir() + (::testing::TempDir().ends_with("/") ? "" : "/") +
                          "tolvarex/production.db");
  // The off words are matched without regard to case, as OFF shows, and the empty text also turns
  // the record off.
  for (const char* off : {"", "0", "off", "OFF", "no"}) EXPECT_FALSE(RecordPathFrom(off)) << off;
  // Each on word yields the same default path that DefaultRecordPath gave.
  for (const char* on : {"1", "on", "Yes"}) EXPECT_EQ(RecordPathFrom(on), standard) << on;
  EXPECT_EQ(RecordPathFrom("/srv/line3.db"), "/srv/line3.db");
  // Only whole words switch the record off or on, so "offline.db" is taken as a file name even
  // though it starts with "off".
  EXPECT_EQ(RecordPathFrom("offline.db"), "offline.db");
}

}  // namespace
}  // namespace tolvarex::record
