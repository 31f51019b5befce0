#pragma once
// The writer's boot loader: takes a new firmware image in 64-byte blocks after a start block
// that announces its length and sum, answers the received bytes' sum when asked, and restarts
// into the image only when it came whole with the announced sum.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tolvarex::sim {

class BootLoader {
 public:
  enum class Step {
    None,
    SumAsked,  // the host reads ReceivedSum() next
    RunImage,  // a restart with the whole image: the new firmware runs
  };

  // Takes one block; one too short for any block's fields is ignored, as is a restart without
  // the whole image.
  Step Take(std::span<const uint8_t> block);
  // While an image comes in: how many of its bytes are still to come.
  [[nodiscard]] std::optional<size_t> ImageBytesLeft() const;
  [[nodiscard]] uint16_t ReceivedSum() const;

 private:
  [[nodiscard]] bool ImageComplete() const;

  bool receiving_ = false;
  uint32_t length_ = 0;
  uint16_t sum_ = 0;
  std::vector<uint8_t> image_;
};

}  // namespace tolvarex::sim
