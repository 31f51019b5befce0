// A FIFO named as an image file: the window's Load File and the command line must fail on it at
// once, as on any path that is no regular file, and not wait in open() for a writer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "front/image_files.h"

namespace tolvarex::front {
namespace {

namespace fs = std::filesystem;

TEST(ImageFileOnAFifo, FailsAtOnce) {
  const fs::path dir = fs::path(::testing::TempDir()) / "front_fifo";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path fifo = dir / "pipe.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  std::promise<ImageReadStatus> done;
  std::future<ImageReadStatus> result = done.get_future();
  std::thread reader(
      [&] { done.set_value(ReadImageFile(fifo.string(), ImageFormat::kBinary, 0, 65536).status); });
  const bool quick = result.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  if (!quick) {
    // A writer end lets the blocked open() return, so the test ends either way.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  reader.join();
  EXPECT_TRUE(quick) << "ReadImageFile waited in open() for a writer";
  EXPECT_EQ(result.get(), ImageReadStatus::kOpenError);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tolvarex::front
