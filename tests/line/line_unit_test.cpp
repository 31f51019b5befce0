// What the line's client decides without a server: content hashes, row ids, serial texts, the
// rows it refuses to send and the connection strings it refuses to use or to show.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "line/connection_settings.h"
#include "line/line_row.h"
#include "line/row_uid.h"
#include "line/serial_series.h"
#include "line/sha256.h"
#include "tolvarex/tolvarex.h"

namespace tolvarex::line {
namespace {

// Copies the characters byte for byte into the buffer Sha256Hex takes; no terminator is added, so
// the empty string gives an empty buffer.
std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Each input is hashed and compared with its expected lowercase hex digest; the cases run from an
// empty input to one of a million bytes, which spans many 64-byte blocks.
TEST(Sha256Test, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    const std::string digest = Sha256Hex(Bytes(c.input));
    EXPECT_EQ(digest, c.digest) << "input of " << c.input.size() << " bytes";
    // Every digest produced must also pass IsSha256Hex, so producer and checker agree on one
    // format.
    EXPECT_TRUE(IsSha256Hex(digest));
  }
  // IsSha256Hex accepts only lowercase and only the full length: the same digest in uppercase is
  // refused, and so is an eight-character prefix.
  EXPECT_FALSE(IsSha256Hex("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
  EXPECT_FALSE(IsSha256Hex("e3b0c442"));
}

// Two thousand fresh ids must all pass IsRowUid, carry the version digit 4 at index 14 and one of
// 8, 9, a or b at index 19, and none may repeat, which insert's second member reports.
TEST(RowUidTest, RandomVersion4UuidsInLowerCaseNeverRepeat) {
  std::set<std::string> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string uid = NewRowUid();
    ASSERT_TRUE(IsRowUid(uid)) << uid;
    EXPECT_EQ(uid[14], '4') << uid;
    EXPECT_NE(std::string("89ab").find(uid[19]), std::string::npos) << uid;
    EXPECT_TRUE(seen.insert(uid).second) << "repeated: " << uid;
  }
  // Each refused id differs in one way: empty, one hex digit short, uppercase, a hyphen moved to
  // the end, or a non-hex character in the last group.
  for (const char* bad :
       {"", "0b7c3d3e-5f2a-4c1e-9d1a-3f6b2c8e9a0", "0B7C3D3E-5F2A-4C1E-9D1A-3F6B2C8E9A01",
        "0b7c3d3e5f2a-4c1e-9d1a-3f6b2c8e9a01-", "0b7c3d3e-5f2a-4c1e-9d1a-3f6b2c8e9a0g"}) {
    EXPECT_FALSE(IsRowUid(bad)) << bad;
  }
}

// Each format is first accepted by CheckSerialFormat and then rendered. An empty format prints
// plain decimal, and doubled braces print one brace. A width pads with zeros even without a
// leading 0, as {n:4x} turning 0xF into 000f shows.
TEST(SerialTextTest, PlaceholdersExpand) {
  struct Case {
    const char* format;
    uint32_t number;
    const char* text;
  };
  const Case cases[] = {
      {"", 42, "42"},
      {"{n}", 0, "0"},
      {"SN-{n:08X}", 0x1A2B, "SN-00001A2B"},
      {"{n:x}", 0xBEEF, "beef"},
      {"{n:4x}", 0xF, "000f"},
      {"{n:08}", 123, "00000123"},
      {"{n:2}", 12345, "12345"},  // a width is a minimum
      {"{n:X}", 4294967295u, "FFFFFFFF"},
      {"{{{n}}}", 7, "{7}"},
      {"A{n}B{n:X}", 255, "A255BFF"},
      {"%s%n{n}%08x", 1, "%s%n1%08x"},  // printf's conversions are plain text here
  };
  for (const Case& c : cases) {
    SerialSeries series;
    series.text = c.format;
    std::string error;
    EXPECT_TRUE(CheckSerialFormat(c.format, &error)) << c.format << ": " << error;
    // SerialText returns an optional, so comparing it with an engaged one checks both that a text
    // came back and what it says.
    EXPECT_EQ(SerialText(series, c.number), std::optional<std::string>(c.text)) << c.format;
  }
}

// A malformed format must fail CheckSerialFormat with a message naming the serial text format, and
// SerialText must give std::nullopt for it. Refused: lone or unmatched braces, a placeholder other
// than lowercase n, an empty spec, a width of 0 or 33, an unknown letter, a sign, a d conversion,
// a space inside the braces, and a format of 129 characters.
TEST(SerialTextTest, MalformedFormatsAreRefusedAndRenderNothing) {
  const std::string tooLong(129, 'a');
  for (const char* format : {"{", "}", "a}b", "{x}", "{N}", "{n", "{n:}", "{n:0}", "{n:33}",
                             "{n:8Y}", "{n:-1}", "{n:08d}", "{n }", tooLong.c_str()}) {
    std::string error;
    EXPECT_FALSE(CheckSerialFormat(format, &error)) << format;
    EXPECT_NE(error.find("serial text format"), std::string::npos) << format << ": " << error;
    SerialSeries series;
    series.text = format;
    EXPECT_EQ(SerialText(series, 1), std::nullopt) << format;
  }
}

// The fields follow the complaints: {"down", 10, 9, ...} is refused because 9 lies below 10, and a
// fourth field of 0 is refused as a zero step. A name may hold a dot, hyphens and uppercase but
// not a leading hyphen, a space or 65 characters. A single-number series whose step of 7 is larger
// than its span is accepted.
TEST(SerialSeriesTest, WhatASeriesMayBe) {
  struct Case {
    SerialSeries series;
    const char* complaint;  // nullptr: accepted
  };
  const Case cases[] = {
      {{"board-A.1", 100, 199, 1, "SN{n}"}, nullptr},
      {{"x", 5, 5, 7, ""}, nullptr},
      {{"", 0, 10, 1, ""}, "series name"},
      {{"-lead", 0, 10, 1, ""}, "series name"},
      {{"has space", 0, 10, 1, ""}, "series name"},
      {{std::string(65, 'a'), 0, 10, 1, ""}, "series name"},
      {{"down", 10, 9, 1, ""}, "below its first"},
      {{"still", 0, 9, 0, ""}, "step is 0"},
      {{"fmt", 0, 9, 1, "{q}"}, "serial text format"},
  };
  for (const Case& c : cases) {
    std::string error;
    // The result must match whether a complaint is expected; error is streamed only to make a
    // failure readable.
    EXPECT_EQ(CheckSeries(c.series, &error), c.complaint == nullptr) << c.series.name << error;
    if (c.complaint) {
      EXPECT_NE(error.find(c.complaint), std::string::npos) << error;
    }
  }
}

// A row CheckLineRow accepts: a lowercase version-4 id, a UTC time with milliseconds and a
// trailing Z, a station, a lowercase image hash and a success result.
LineRow GoodRow() {
  LineRow row;
  row.row_uid = "0b7c3d3e-5f2a-4c1e-9d1a-3f6b2c8e9a01";
  row.time = "2026-12-16T14:03:07.250Z";
  row.station = "station-1";
  row.image_sha256 = Sha256Hex(Bytes("image"));
  row.result_code = TVX_RESULT_SUCCESS;
  return row;
}

// Each case changes GoodRow and expects a refusal whose message holds the given word. Series and
// outcome must come together, and once they do a number is required too. The outcome must agree
// with the result: written on success, returned or spent on failure.
TEST(LineRowTest, RowsThatMayNotBeUploaded) {
  struct Case {
    const char* what;
    void (*change)(LineRow&);
    const char* complaint;
  };
  const Case cases[] = {
      {"no id", [](LineRow& r) { r.row_uid.clear(); }, "id"},
      {"upper-case id", [](LineRow& r) { r.row_uid = "0B7C3D3E-5F2A-4C1E-9D1A-3F6B2C8E9A01"; },
       "id"},
      {"blank for T", [](LineRow& r) { r.time = "2026-12-16 14:03:07.250Z"; }, "time"},
      {"no milliseconds", [](LineRow& r) { r.time = "2026-12-16T14:03:07Z"; }, "time"},
      {"no time", [](LineRow& r) { r.time.clear(); }, "time"},
      {"no station", [](LineRow& r) { r.station.clear(); }, "station"},
      {"NUL in a text", [](LineRow& r) { r.result_text = std::string("ok\0no", 5); }, "NUL"},
      {"NUL in an optional text", [](LineRow& r) { r.operator_name = std::string("A\0", 2); },
       "NUL"},
      {"upper-case hash", [](LineRow& r) { r.image_sha256 = std::string(64, 'A'); }, "SHA-256"},
      {"short hash", [](LineRow& r) { r.image_sha256 = "abc"; }, "SHA-256"},
      {"negative time taken", [](LineRow& r) { r.milliseconds = -1; }, "duration"},
      {"series without outcome",
       [](LineRow& r) {
         // A series and number with no outcome; the next case, an outcome alone, is refused for
         // lacking its series.
         r.serial_series = "s";
         r.serial_number = 1;
       },
       "no serial outcome"},
      {"outcome without series", [](LineRow& r) { r.serial_outcome = SerialOutcome::kWritten; },
       "no serial series"},
      {"series without number",
       [](LineRow& r) {
         // Series and outcome are paired but the number is missing.
         r.serial_series = "s";
         r.serial_outcome = SerialOutcome::kWritten;
       },
       "no serial number"},
      {"bad series name",
       [](LineRow& r) {
         // The series name in a row is refused for a space, as CheckSeries refuses it.
         r.serial_series = "a b";
         r.serial_number = 1;
         r.serial_outcome = SerialOutcome::kWritten;
       },
       "series name"},
      {"passed but spent",
       [](LineRow& r) {
         // GoodRow's result is success, so a spent serial is refused: a passing operation must
         // have written it.
         r.serial_series = "s";
         r.serial_number = 1;
         r.serial_outcome = SerialOutcome::kSpent;
       },
       "must be written"},
      {"failed but written",
       [](LineRow& r) {
         // A failing row may hold its serial only as returned or spent, so kWritten is refused.
         r.result_code = TVX_RESULT_FAIL;
         r.serial_series = "s";
         r.serial_number = 1;
         r.serial_outcome = SerialOutcome::kWritten;
       },
       "returned or spent"},
  };
  // GoodRow is rebuilt for every case, so one case's change never carries into the next.
  for (const Case& c : cases) {
    LineRow row = GoodRow();
    c.change(row);
    std::string error;
    EXPECT_FALSE(CheckLineRow(row, &error)) << c.what;
    EXPECT_NE(error.find(c.complaint), std::string::npos) << c.what << ": " << error;
  }
}

TEST(LineRowTest, RowsThatMay) {
  // Index 0 stays exactly GoodRow as the baseline; each other index changes one thing.
  std::vector<LineRow> rows(5, GoodRow());
  rows[1].image_sha256.clear();  // an operation without an image
  rows[2].serial_series = "s";
  rows[2].serial_number = 7;
  rows[2].serial_outcome = SerialOutcome::kWritten;
  // A failed operation may give its serial back: kReturned with TVX_RESULT_FAIL mirrors the
  // refused failed-but-written case.
  rows[3].result_code = TVX_RESULT_FAIL;
  rows[3].serial_series = "s";
  rows[3].serial_number = 7;
  rows[3].serial_outcome = SerialOutcome::kReturned;
  rows[4].serial_number = 7;  // a number from outside the line's series: recorded only
  for (size_t i = 0; i < rows.size(); ++i) {
    std::string error;
    EXPECT_TRUE(CheckLineRow(rows[i], &error)) << i << ": " << error;
  }
}

// Parse must refuse any connection string carrying a password, whether as a key, in a URI's user
// part, as a URI query parameter or as sslpassword, and the error text must never contain the
// secret. For a string libpq can parse, the message must point to .pgpass and service= and show
// the rest of the string, as host=h shows.
TEST(ConnectionSettingsTest, PasswordsAreRefusedAndNeverRepeated) {
  struct Case {
    const char* conninfo;
    const char* secret;
    bool parses;  // false: libpq cannot even parse it, and its message must not leak either
  };
  const Case cases[] = {
      {"host=h user=u password=s3cr3t-A", "s3cr3t-A", true},
      {"host=h user=u password='s3cr3t B'", "s3cr3t B", true},
      {"host=h user=u PassWord=s3cr3t-Q", "s3cr3t-Q", false},  // keys are case-sensitive
      {"postgresql://u:s3cr3t-C@h:5432/db", "s3cr3t-C", true},
      {"postgres://u:s3cr3t-D@h/db?sslmode=require", "s3cr3t-D", true},
      {"postgresql://u@h/db?password=s3cr3t-F", "s3cr3t-F", true},
      {"host=h sslpassword=s3cr3t-E", "s3cr3t-E", true},
      {"postgresql://u:s3%zzcr3t@h/db", "s3%zzcr3t", false},
      {"host=h password='s3cr3t-H", "s3cr3t-H", false},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ConnectionSettings::Parse(c.conninfo, &error)) << c.conninfo;
    EXPECT_EQ(error.find(c.secret), std::string::npos) << error;
    if (c.parses) {
      EXPECT_NE(error.find(".pgpass"), std::string::npos) << error;
      EXPECT_NE(error.find("service="), std::string::npos) << error;
      EXPECT_NE(error.find("host=h"), std::string::npos) << "the rest is shown: " << error;
    }
  }
}

// A default connect_timeout=5 is appended at the end when the string sets none; one the string
// sets keeps its place, as connect_timeout=12 before host=h shows. A bare word becomes service=, a
// URI is split into keys, quoted values keep their quotes and escapes, and an empty string gives
// only the default timeout.
TEST(ConnectionSettingsTest, DescriptionsAndDefaults) {
  struct Case {
    const char* conninfo;
    const char* description;
  };
  // In libpq's order of keys, whatever the string's.
  const Case cases[] = {
      {"host=/tmp/sock port=5433 user=st1 dbname=tolvarex",
       "user=st1 dbname=tolvarex host=/tmp/sock port=5433 connect_timeout=5"},
      {"host=h connect_timeout=12", "connect_timeout=12 host=h"},
      {"line-a", "service=line-a connect_timeout=5"},
      {"postgresql://st1@h:5432/tolvarex?sslmode=verify-full",
       "user=st1 dbname=tolvarex host=h port=5432 sslmode=verify-full connect_timeout=5"},
      {"host=h application_name='my app' options='-c x=\\'1\\''",
       "host=h options='-c x=\\'1\\'' application_name='my app' connect_timeout=5"},
      {"", "connect_timeout=5"},
  };
  for (const Case& c : cases) {
    std::string error;
    const auto settings = ConnectionSettings::Parse(c.conninfo, &error);
    ASSERT_TRUE(settings) << c.conninfo << ": " << error;
    EXPECT_EQ(settings->Describe(), c.description);
    // What libpq gets: the same, plus UTF-8 on the wire and a name in the server's activity.
    std::string keys;
    // Each pair is flattened with a trailing semicolon, so a search for client_encoding=UTF8;
    // cannot match a longer value.
    for (const auto& [key, value] : settings->Parameters()) keys += key + "=" + value + ";";
    EXPECT_NE(keys.find("client_encoding=UTF8;"), std::string::npos) << keys;
    EXPECT_NE(keys.find("fallback_application_name=tolvarex;"), std::string::npos) << keys;
  }
  std::string error;
  // An explicit client_encoding must replace the UTF8 default, not sit beside it: there must be
  // exactly one such entry, holding LATIN1.
  const auto explicitEncoding = ConnectionSettings::Parse("host=h client_encoding=LATIN1", &error);
  ASSERT_TRUE(explicitEncoding) << error;
  int encodings = 0;
  for (const auto& [key, value] : explicitEncoding->Parameters()) {
    if (key == "client_encoding") {
      ++encodings;
      EXPECT_EQ(value, "LATIN1");
    }
  }
  EXPECT_EQ(encodings, 1);
}

// An unknown key, an unclosed quote and two bare words are all refused with a message containing
// neither; a single bare word, by contrast, is taken as a service name above.
TEST(ConnectionSettingsTest, WhatIsNoConnectionString) {
  for (const char* conninfo : {"host=h nonsense=1", "host='h", "two words"}) {
    std::string error;
    EXPECT_FALSE(ConnectionSettings::Parse(conninfo, &error)) << conninfo;
    EXPECT_NE(error.find("neither"), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace tolvarex::line
