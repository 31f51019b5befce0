#include "serial_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvarex::app {
namespace {

std::vector<uint8_t> Bytes(const QString& text) {
  const auto a = SerialBytesFromText(text);
  return {a.begin(), a.end()};
}

TEST(SerialText, OneByteACharacterPaddedWithFF) {
  const std::vector<uint8_t> ff(12, 0xFF);
  auto sn = ff;
  sn[0] = 0x53;
  sn[1] = 0x4E;
  EXPECT_EQ(Bytes(QStringLiteral("SN")), sn);
  EXPECT_EQ(Bytes(QString()), ff);
  // Only Latin-1 has one byte a character; 0xFF would end the text early.
  auto mixed = ff;
  mixed[0] = 0xE9;
  mixed[1] = '?';
  mixed[2] = '?';
  EXPECT_EQ(Bytes(QStringLiteral("é号ÿ")), mixed);
  EXPECT_EQ(Bytes(QStringLiteral("ABCDEFGHIJKLMN"))[11], 'L');
}

TEST(SerialText, ShownUpToTheFirstFFOrTwelveBytes) {
  const std::vector<uint8_t> sn = {0x53, 0x4E, 0xFF, 0x41, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(TextFromSerialBytes(sn), QStringLiteral("SN"));
  const std::vector<uint8_t> full(12, 'A');
  EXPECT_EQ(TextFromSerialBytes(full), QStringLiteral("AAAAAAAAAAAA"));
  EXPECT_EQ(TextFromSerialBytes(Bytes(QStringLiteral("é"))), QStringLiteral("é"));
  const std::vector<uint8_t> zeroFilled(12, 0x00);
  EXPECT_EQ(TextFromSerialBytes(zeroFilled), QString());
}

}  // namespace
}  // namespace tolvarex::app
