/*
 * Checks the conversion between text and the fixed serial-text field of kSerialTextBytes bytes in
 * a named code page. SerialBytesFromText encodes the text and pads it, SerialTextRefusal reports
 * which fix, if any, the text needed to fit, and TextFromSerialBytes reads the bytes back. The
 * encode rows run as one parameterised test, each pairing a text with its expected bytes and
 * refusal. The decode tests check where reading stops, and that text which fits unchanged comes
 * back as it was stored.
 */
#include "serial_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvarex::app {
namespace {

// Copies whatever container the encoder returns into a vector, so EXPECT_EQ can compare it
// directly with the output of Padded.
std::vector<uint8_t> Bytes(const QString& text, const std::string& codePage) {
  const auto a = SerialBytesFromText(text, codePage);
  return {a.begin(), a.end()};
}

// The bytes given, then 0xFF up to 12.
std::vector<uint8_t> Padded(std::vector<uint8_t> bytes) {
  // Resizing fills the tail with 0xFF, the byte that ends the text on reading; for example {0x53,
  // 0x4E} becomes those two bytes followed by ten 0xFF.
  bytes.resize(front::kSerialTextBytes, 0xFF);
  return bytes;
}

// One encode row: the code page named as a string, the text, the bytes expected before padding,
// and the fix SerialTextRefusal must report, which is empty when the text fits unchanged.
struct EncodeCase {
  const char* name;
  const char* codePage;
  QString text;
  std::vector<uint8_t> bytes;
  std::optional<front::SettingFix> refusal;
};
// Makes gtest print a failing row by its name instead of dumping its fields.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class SerialTextEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(SerialTextEncode, StoresTheCodePageFormOrSaysWhyNot) {
  const EncodeCase& c = GetParam();
  // The expected bytes are always padded, so every row also checks that the unused bytes come out
  // as 0xFF.
  EXPECT_EQ(Bytes(c.text, c.codePage), Padded(c.bytes));
  EXPECT_EQ(SerialTextRefusal(c.text, c.codePage), c.refusal);
}

// The lambda names each instantiated test after its row, so a failing row shows as, for example,
// Cases/SerialTextEncode.Cp1252YDiaeresis; row names must therefore be distinct.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialTextEncode,
    testing::Values(
        EncodeCase{"Ascii", "CP936", QStringLiteral("SN"), {0x53, 0x4E}, {}},
        EncodeCase{"Empty", "CP936", QString(), {}, {}},
        EncodeCase{"HanziTwoBytes", "CP936", QStringLiteral("A中"), {0x41, 0xD6, 0xD0}, {}},
        // Latin-1 letters have two-byte codes in CP936, not their Latin-1 byte.
        EncodeCase{"AcuteInCp936", "CP936", QStringLiteral("é"), {0xA8, 0xA6}, {}},
        EncodeCase{"ThaiNotInCp936",
                   "CP936",
                   QStringLiteral("Aก"),
                   {0x41, '?'},
                   front::SettingFix::kTextCharReplaced},
        EncodeCase{"EmojiNotInCp936",
                   "CP936",
                   QStringLiteral("😀"),
                   {'?'},
                   front::SettingFix::kTextCharReplaced},
        EncodeCase{"SixHanziFill",
                   "CP936",
                   QStringLiteral("一二三四五六"),
                   {0xD2, 0xBB, 0xB6, 0xFE, 0xC8, 0xFD, 0xCB, 0xC4, 0xCE, 0xE5, 0xC1, 0xF9},
                   {}},
        // Eleven bytes used: the next two-byte code does not fit and is not split.
        EncodeCase{"TwoByteCodeNotSplit",
                   "CP936",
                   QStringLiteral("ABCDEFGHIJK中"),
                   {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K'},
                   front::SettingFix::kTextCut},
        EncodeCase{"Cp1252OneByte", "CP1252", QStringLiteral("é€"), {0xE9, 0x80}, {}},
        // 0xFF would end the text.
        EncodeCase{"Cp1252YDiaeresis",
                   "CP1252",
                   QStringLiteral("ÿ"),
                   {'?'},
                   front::SettingFix::kTextCharReplaced},
        EncodeCase{"UnknownCodePageKeepsAscii",
                   "NO-SUCH-CODE-PAGE",
                   QStringLiteral("Aé"),
                   {0x41, '?'},
                   front::SettingFix::kTextCharReplaced}),
    [](const auto& info) { return std::string(info.param.name); });

// Reading stops at the first 0xFF or 0x00 byte, or after twelve bytes, whichever comes first: the
// 0x41 after the 0xFF is dropped, and twelve zero bytes read as no text.
TEST(SerialTextDecode, ShownUpToTheFirstFFOrZeroOrTwelveBytes) {
  EXPECT_EQ(TextFromSerialBytes(Padded({0x53, 0x4E, 0xFF, 0x41}), "CP936"), QStringLiteral("SN"));
  EXPECT_EQ(TextFromSerialBytes(std::vector<uint8_t>(12, 'A'), "CP936"),
            QStringLiteral("AAAAAAAAAAAA"));
  EXPECT_EQ(TextFromSerialBytes(std::vector<uint8_t>(12, 0x00), "CP936"), QString());
  EXPECT_EQ(TextFromSerialBytes(Padded({0x41, 0xD6, 0xD0, 0xA8, 0xA6}), "CP936"),
            QStringLiteral("A中é"));
  // A two-byte code cut by the end of the text, and a byte no code starts with.
  EXPECT_EQ(TextFromSerialBytes(Padded({0x41, 0xD6}), "CP936"), QStringLiteral("A?"));
  // In CP1252 the single byte 0x80 decodes to one character, the reverse of the Cp1252OneByte
  // encode row.
  EXPECT_EQ(TextFromSerialBytes(Padded({0x80, 0x41}), "CP1252"), QStringLiteral("€A"));
  // An unknown code page still decodes ASCII bytes and turns every other byte into '?', matching
  // the UnknownCodePageKeepsAscii encode row.
  EXPECT_EQ(TextFromSerialBytes(Padded({0x41, 0xE9}), "NO-SUCH-CODE-PAGE"), QStringLiteral("A?"));
}

// Each text fits in twelve CP936 bytes without any fix, so decoding its padded bytes must give
// back the same string; the six-Hanzi text fills all twelve bytes and so reaches the length limit
// rather than a 0xFF.
TEST(SerialTextDecode, WhatIsStoredShowsAgain) {
  for (const QString& text :
       {QStringLiteral("SN-2026"), QStringLiteral("批号é12"), QStringLiteral("一二三四五六")}) {
    EXPECT_EQ(TextFromSerialBytes(Bytes(text, "CP936"), "CP936"), text);
  }
}

}  // namespace
}  // namespace tolvarex::app
