// The sub-controller on its own: its state byte after each relayed piece, and a new firmware
// only after the end sequence that follows the whole image with the header's sum.
#include "sim/sub_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/bytes.h"
#include "link/protocol_codec.h"

namespace tolvarex::sim {
namespace {

// Asks for the status reply and decodes it. A reply that does not decode fails the test, and 0xFF
// is returned in place of a state.
uint8_t State(const SubController& sub) {
  const auto reply = sub.StatusReply();
  const auto state = link::DecodeSubStatus(reply);
  EXPECT_TRUE(state);
  return state.value_or(0xFF);
}

// A rejected piece does not end an update that was started: after the image is refused for coming
// before its header, the header is still taken. Likewise the 39-byte piece is refused, yet the 38
// bytes after it still complete the image.
TEST(SubController, TakesHeaderPiecesAndEndInTurn) {
  const std::vector<uint8_t> image(150, 0x42);
  SubController sub;
  EXPECT_EQ(State(sub), link::kSubReady);
  EXPECT_FALSE(sub.Relay(link::EncodeSubImageHeader({150, ByteSum16(image)})));
  EXPECT_EQ(State(sub), SubController::kRejected) << "no update asked for";

  sub.StartUpdate();
  EXPECT_EQ(State(sub), link::kSubReady);
  EXPECT_FALSE(sub.Relay(image));
  EXPECT_EQ(State(sub), SubController::kRejected) << "image before its header";
  EXPECT_FALSE(sub.Relay(link::EncodeSubImageHeader({150, ByteSum16(image)})));
  EXPECT_EQ(State(sub), link::kSubAccepted);
  // 112 of the 150 announced bytes are now in, so 38 remain.
  EXPECT_FALSE(sub.Relay(std::span(image).first(112)));
  EXPECT_EQ(State(sub), link::kSubAccepted);
  // 112 + 39 = 151 is more than 150, so this piece is refused and not counted. That is why the 38
  // bytes that follow exactly fill the image.
  EXPECT_FALSE(sub.Relay(std::span(image).first(39)));
  EXPECT_EQ(State(sub), SubController::kRejected) << "more than the header announced";
  EXPECT_FALSE(sub.Relay(std::span(image).first(38)));
  EXPECT_EQ(State(sub), link::kSubAccepted);
  // Relay returns true only here: the end sequence after all 150 bytes, with a matching sum, gives
  // the new firmware.
  EXPECT_TRUE(sub.Relay(link::kSubImageEnd));
  EXPECT_EQ(State(sub), link::kSubReady);
  EXPECT_FALSE(sub.Relay(link::kSubImageEnd)) << "the update is over";
}

// Each case sends a header for 20 bytes and then the full image, and the last step goes wrong. In
// one case the header's sum is off by one bit. In the other the end sequence is replaced by other
// bytes. Either way the update closes without firmware.
TEST(SubController, AnythingButTheEndAfterTheImageOrAWrongSumEndsTheUpdateWithoutFirmware) {
  const std::vector<uint8_t> image(20, 0x17);
  const std::vector<uint8_t> notTheEnd{0x5A, 0xA5, 0x89};
  struct Case {
    const char* what;
    uint16_t sum;
    std::vector<uint8_t> last;
  };
  const Case cases[] = {
      {"sum of another image",
       static_cast<uint16_t>(ByteSum16(image) ^ 1),
       {link::kSubImageEnd.begin(), link::kSubImageEnd.end()}},
      {"another sequence", ByteSum16(image), notTheEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SubController sub;
    sub.StartUpdate();
    // The results of the header and image steps are not checked here; the first test covers them.
    sub.Relay(link::EncodeSubImageHeader({20, c.sum}));
    sub.Relay(image);
    EXPECT_FALSE(sub.Relay(c.last));
    // The state goes back to ready, not rejected, so a failed end still finishes the update.
    EXPECT_EQ(State(sub), link::kSubReady);
    // The update is already over, so even a correct end sequence is now refused.
    EXPECT_FALSE(sub.Relay(link::kSubImageEnd));
    EXPECT_EQ(State(sub), SubController::kRejected);
  }
}

}  // namespace
}  // namespace tolvarex::sim
