// Runs in its own process: the process link picks its bus once, from the environment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "backends/process_link.h"
#include "link/exchange.h"
#include "link/protocol.h"
#include "link/session.h"
#include "sim/virtual_writer.h"

#ifdef _WIN32
// On Windows, setenv is built on _putenv_s; the third argument is ignored, so a value is always
// replaced.
static int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
#endif

namespace tolvarex::backends {
namespace {

TEST(ProcessLinkSimTest, VirtualWriterFromTheEnvironmentKeepsItsStateInTheFile) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tvx_process_sim_" + std::to_string(::getpid())))
          .string();
  // The state file starts as text that is no saved state, yet the session must still open and the
  // file must end up holding the programmed flash.
  std::ofstream(path, std::ios::binary) << "damaged";
  ASSERT_EQ(::setenv("TOLVAREX_WRITER", "sim", 1), 0);
  ASSERT_EQ(::setenv("TOLVAREX_SIM_STATE", path.c_str(), 1), 0);

  // Both setenv calls come before the first ProcessLink() call.
  link::WriterLink& processLink = ProcessLink();
  ASSERT_EQ(OpenSession(processLink, PartRows()[0], true, false), link::SessionOutcome::Ok);
  const std::vector<uint8_t> image{0x12, 0x34, 0x56};
  const link::Reply reply = link::Exchange(processLink, link::cmd::ProgramFlash{image});
  ASSERT_TRUE(reply.Answered());
  EXPECT_EQ(reply.status, 0);
  EXPECT_TRUE(CloseSession(processLink, true));

  // A fresh writer loaded from the file sees the three programmed bytes, and byte 3 is still 0xFF.
  sim::VirtualWriter reloaded(link::SystemClock(), link::kWriterVendorId);
  ASSERT_TRUE(reloaded.LoadState(path));
  EXPECT_EQ(reloaded.chip().flash[0], 0x12);
  EXPECT_EQ(reloaded.chip().flash[2], 0x56);
  EXPECT_EQ(reloaded.chip().flash[3], 0xFF);
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tolvarex::backends
