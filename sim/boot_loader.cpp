/*
 * Runs the boot loader's states. After a start block, Take appends raw blocks to the image without
 * decoding them until the announced length is reached. Only then are blocks decoded as commands
 * again.
 */
#include "sim/boot_loader.h"

#include <algorithm>

#include "core/bytes.h"
#include "link/protocol_codec.h"

namespace tolvarex::sim {

BootLoader::Step BootLoader::Take(std::span<const uint8_t> block) {
  if (receiving_) {
    // Only the missing bytes are taken: with a length of 100 and 64 already received, 36 bytes of
    // a 64-byte block are kept and the rest dropped.
    const size_t take = std::min<size_t>(length_ - image_.size(), block.size());
    image_.insert(image_.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(take));
    receiving_ = image_.size() < length_;
    return Step::None;
  }
  const std::optional<link::BootBlock> decoded = link::DecodeBootBlock(block);
  if (!decoded) return Step::None;
  switch (decoded->command) {
    case link::kBootStart:
      length_ = decoded->imageLength;
      sum_ = decoded->imageSum;
      image_.clear();
      // A start with length zero does not enter receiving, and a later restart will not run an
      // image, since ImageComplete needs a length above zero.
      receiving_ = length_ > 0;
      return Step::None;
    case link::kBootImageDone:
      return Step::SumAsked;
    case link::kBootRestart:
      return ImageComplete() ? Step::RunImage : Step::None;
    default:
      return Step::None;
  }
}

std::optional<size_t> BootLoader::ImageBytesLeft() const {
  if (!receiving_) return std::nullopt;
  return length_ - image_.size();
}

uint16_t BootLoader::ReceivedSum() const { return ByteSum16(image_); }

bool BootLoader::ImageComplete() const {
  // Both the full length and the announced 16-bit sum must match before a restart runs the image.
  return length_ > 0 && image_.size() == length_ && ByteSum16(image_) == sum_;
}

}  // namespace tolvarex::sim
