// The state codec on its own: a state comes back as it was saved, and a state no writer keeps
// is refused even when the codec itself wrote it.
#include "sim/state_codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tolvarex::sim {
namespace {

// Sample sets every field to a non-default value so that a lost or swapped field fails the
// comparison. Its 71-byte offLineRecord stays under the 257 bytes that is refused below.
WriterState Sample() {
  WriterState state;
  state.firmware = {0x80030000, 0x0101, 3};
  state.chip.flash.assign(4096, 0xA5);
  state.chip.pageSize = 512;
  state.chip.options = {1, 2, 3, 4};
  state.chip.locked = true;
  state.chip.idValue = 0x12345678;
  state.offLineImageAddress = 0x800;
  state.offLineImage.assign(300, 0x3C);
  state.offLineRecord = std::vector<uint8_t>(71, 0x44);
  return state;
}

TEST(StateCodec, EveryFieldComesBack) {
  // The round trip runs with offLineRecord both present and reset, so the encoding of an absent
  // optional is checked as well as a present one.
  for (const bool withRecord : {true, false}) {
    WriterState saved = Sample();
    if (!withRecord) saved.offLineRecord.reset();
    // The encoder's output is fed straight back into the decoder. Every field must return equal,
    // so the two must agree field by field.
    const std::optional<WriterState> loaded = DecodeState(EncodeState(saved));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->firmware.version, saved.firmware.version);
    EXPECT_EQ(loaded->firmware.subVersion, saved.firmware.subVersion);
    EXPECT_EQ(loaded->firmware.coreSupport, saved.firmware.coreSupport);
    EXPECT_EQ(loaded->chip.flash, saved.chip.flash);
    EXPECT_EQ(loaded->chip.pageSize, saved.chip.pageSize);
    EXPECT_EQ(loaded->chip.options, saved.chip.options);
    EXPECT_EQ(loaded->chip.locked, saved.chip.locked);
    EXPECT_EQ(loaded->chip.idValue, saved.chip.idValue);
    EXPECT_EQ(loaded->offLineImageAddress, saved.offLineImageAddress);
    EXPECT_EQ(loaded->offLineImage, saved.offLineImage);
    EXPECT_EQ(loaded->offLineRecord, saved.offLineRecord);
  }
}

// EncodeState writes these out-of-bounds states without complaint, and only DecodeState must
// refuse them. Each case changes exactly one field of an otherwise valid sample.
TEST(StateCodec, StatesOutsideTheBoundsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(WriterState&)> change;
  };
  const Case cases[] = {
      {"page size 0", [](WriterState& s) { s.chip.pageSize = 0; }},
      {"options over 4 KiB", [](WriterState& s) { s.chip.options.assign(4097, 0); }},
      {"record over what the writer keeps",
       [](WriterState& s) { s.offLineRecord = std::vector<uint8_t>(257, 0); }},
      {"flash over 16 MiB", [](WriterState& s) { s.chip.flash.assign((16u << 20) + 1, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriterState state = Sample();
    c.change(state);
    EXPECT_FALSE(DecodeState(EncodeState(state)));
  }
  // One byte more or less than the codec wrote.
  std::vector<uint8_t> bytes = EncodeState(Sample());
  // With one byte appended the input is one longer than what was encoded, and the decoder must
  // reject it.
  bytes.push_back(0);
  EXPECT_FALSE(DecodeState(bytes));
  // Removing two bytes from the lengthened buffer leaves it one shorter than what was encoded, so
  // both sides of the exact length are refused.
  bytes.resize(bytes.size() - 2);
  EXPECT_FALSE(DecodeState(bytes));
}

}  // namespace
}  // namespace tolvarex::sim
