#pragma once
// The sub-controller behind the writer, as far as its update goes: after the update request it
// takes an image header, the image in relayed pieces and an end sequence, and its state byte
// says after each piece whether it took it.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "link/protocol_codec.h"

namespace tolvarex::sim {

class SubController {
 public:
  static constexpr uint8_t kRejected = 0xEE;

  // Starts an update from scratch, whatever came before.
  void StartUpdate();
  // One relayed piece. True when it was the end sequence after the whole image with the
  // header's sum: the new firmware runs. Any piece after the whole image ends the update.
  bool Relay(std::span<const uint8_t> bytes);
  // What the status read answers.
  [[nodiscard]] std::array<uint8_t, link::kSubStatusBytes> StatusReply() const {
    return link::EncodeSubStatus(state_);
  }

 private:
  bool updating_ = false;
  uint8_t state_ = link::kSubReady;
  bool headerSeen_ = false;
  uint32_t length_ = 0;
  uint16_t sum_ = 0;
  std::vector<uint8_t> image_;
};

}  // namespace tolvarex::sim
