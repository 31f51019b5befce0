/*
 * Models the sub-controller's firmware update on relayed pieces. StartUpdate resets it and arms
 * the update. The first Relay reads the header, and later ones fill the image to its length. An
 * end piece with a matching 16-bit sum installs it.
 */
#include "sim/sub_controller.h"

#include "core/bytes.h"

namespace tolvarex::sim {

void SubController::StartUpdate() {
  *this = SubController{};
  updating_ = true;
}

bool SubController::Relay(std::span<const uint8_t> bytes) {
  if (!updating_) {
    state_ = kRejected;
    return false;
  }
  if (!headerSeen_) {
    const std::optional<link::SubImageHeader> header = link::DecodeSubImageHeader(bytes);
    if (header) {
      length_ = header->length;
      sum_ = header->sum;
      headerSeen_ = true;
    }
    state_ = header ? link::kSubAccepted : kRejected;
    return false;
  }
  // The image is full, so this piece must be the end piece. Either way the model resets and the
  // update is over.
  if (image_.size() == length_) {
    const bool installed = link::IsSubImageEnd(bytes) && ByteSum16(image_) == sum_;
    *this = SubController{};
    return installed;
  }
  if (image_.size() + bytes.size() > length_) {
    state_ = kRejected;
    return false;
  }
  image_.insert(image_.end(), bytes.begin(), bytes.end());
  state_ = link::kSubAccepted;
  return false;
}

}  // namespace tolvarex::sim
