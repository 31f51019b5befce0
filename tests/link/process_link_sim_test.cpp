// Runs in its own process: the process link picks its bus once, from the environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/bytes.h"
#include "link/runtime.h"
#include "link/session.h"
#include "sim/virtual_writer.h"

namespace tolvarex::link {
namespace {

TEST(ProcessLinkSimTest, VirtualWriterFromTheEnvironmentKeepsItsStateInTheFile) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tvx_process_sim_" + std::to_string(::getpid())))
          .string();
  std::ofstream(path, std::ios::binary) << "damaged";
  ASSERT_EQ(::setenv("TOLVAREX_WRITER", "sim", 1), 0);
  ASSERT_EQ(::setenv("TOLVAREX_SIM_STATE", path.c_str(), 1), 0);

  WriterLink& link = ProcessLink();
  ASSERT_EQ(OpenSession(link, PartRows()[0], true, false), SessionOutcome::Ok);
  const std::vector<uint8_t> image{0x12, 0x34, 0x56};
  const auto token =
      link.SendCommand({.code = 0x05, .group = 0x01, .count = 3, .sum = ByteSum16(image)});
  ASSERT_TRUE(token);
  ASSERT_EQ(link.SendBulk(image, nullptr, 128), 3u);
  EXPECT_EQ(link.AwaitStatus(*token, 5000).status, 0);
  EXPECT_TRUE(CloseSession(link, true));

  sim::VirtualWriter reloaded(SystemClock(), kWriterVendorId);
  ASSERT_TRUE(reloaded.LoadState(path));
  EXPECT_EQ(reloaded.chip().flash[0], 0x12);
  EXPECT_EQ(reloaded.chip().flash[2], 0x56);
  EXPECT_EQ(reloaded.chip().flash[3], 0xFF);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tolvarex::link
