// The boot loader on its own: it runs a new image only when the whole announced image came
// with the announced sum.
#include "sim/boot_loader.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/bytes.h"
#include "link/protocol_codec.h"

namespace tolvarex::sim {
namespace {

using Step = BootLoader::Step;

// Sends `image` in 64-byte blocks after a start block announcing `length` and `sum`; returns
// what the image-done and restart blocks answer.
std::pair<Step, Step> Update(BootLoader& boot, const std::vector<uint8_t>& image, uint32_t length,
                             uint16_t sum) {
  EXPECT_EQ(boot.Take(link::EncodeBootStart(length, sum)), Step::None);
  for (size_t at = 0; at < image.size(); at += link::kBootPayload) {
    std::vector<uint8_t> block(link::kBootPayload, 0);
    std::copy(image.begin() + static_cast<ptrdiff_t>(at),
              image.begin() + static_cast<ptrdiff_t>(std::min(image.size(), at + 64)),
              block.begin());
    EXPECT_EQ(boot.Take(block), Step::None);
  }
  const Step done = boot.Take(link::EncodeBootBlock(link::kBootImageDone));
  return {done, boot.Take(link::EncodeBootBlock(link::kBootRestart))};
}

TEST(BootLoader, TakesTheAnnouncedBytesAndAnswersTheirSum) {
  std::vector<uint8_t> image(100);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
  BootLoader boot;
  EXPECT_EQ(boot.ImageBytesLeft(), std::nullopt);
  EXPECT_EQ(boot.Take(link::EncodeBootStart(100, ByteSum16(image))), Step::None);
  EXPECT_EQ(boot.ImageBytesLeft(), 100u);
  std::vector<uint8_t> first(image.begin(), image.begin() + 64);
  EXPECT_EQ(boot.Take(first), Step::None);
  EXPECT_EQ(boot.ImageBytesLeft(), 36u);
  // The last block's bytes past the image are not image, whatever they are.
  std::vector<uint8_t> last(64, 0xEE);
  std::copy(image.begin() + 64, image.end(), last.begin());
  EXPECT_EQ(boot.Take(last), Step::None);
  EXPECT_EQ(boot.ImageBytesLeft(), std::nullopt);
  EXPECT_EQ(boot.Take(link::EncodeBootBlock(link::kBootImageDone)), Step::SumAsked);
  EXPECT_EQ(boot.ReceivedSum(), ByteSum16(image));
  EXPECT_EQ(boot.Take(link::EncodeBootBlock(link::kBootRestart)), Step::RunImage);
}

TEST(BootLoader, RestartsIntoNothingButAWholeImageWithItsSum) {
  const std::vector<uint8_t> image(200, 0x31);
  const uint16_t sum = ByteSum16(image);
  struct Case {
    const char* what;
    std::vector<uint8_t> sent;
    uint32_t length;
    uint16_t sum;
    Step restart;
  };
  const Case cases[] = {
      {"whole image, right sum", image, 200, sum, Step::RunImage},
      {"announced sum differs", image, 200, static_cast<uint16_t>(sum + 1), Step::None},
      {"image cut short", {image.begin(), image.begin() + 128}, 200, sum, Step::None},
      {"empty image", {}, 0, 0, Step::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BootLoader boot;
    const auto [done, restart] = Update(boot, c.sent, c.length, c.sum);
    // A short image leaves the boot loader waiting for data: its blocks are taken as image.
    EXPECT_EQ(done, c.sent.size() < c.length ? Step::None : Step::SumAsked);
    EXPECT_EQ(restart, c.restart);
  }
  BootLoader never;
  EXPECT_EQ(never.Take(link::EncodeBootBlock(link::kBootRestart)), Step::None);
  EXPECT_EQ(never.Take(std::vector<uint8_t>{link::kBootStart, 0, 0, 0, 0, 0, 1}), Step::None);
  EXPECT_EQ(never.ImageBytesLeft(), std::nullopt);
}

}  // namespace
}  // namespace tolvarex::sim
