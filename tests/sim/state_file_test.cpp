// The virtual writer's state file as a crash, a stray file or a careless path leaves it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "link/clock.h"
#include "link/protocol.h"
#include "sim/virtual_writer.h"

namespace tolvarex::sim {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::path(::testing::TempDir()) /
        ("state_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "writer.state";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // What an export does to the file: open a writer handle and close it.
  static void OpenAndClose(VirtualWriter& writer) {
    const auto found = writer.Enumerate(link::kWriterVendorId);
    ASSERT_FALSE(found.empty());
    writer.Open(found.front()).reset();
  }

  size_t Entries() const {
    return static_cast<size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  link::FakeClock clock_;
  fs::path dir_;
  fs::path path_;
};

TEST_F(StateFile, DamagedFileIsReportedAndKeptAside) {
  for (const char* damaged : {"not a state file", "a second bad one"}) {
    SCOPED_TRACE(damaged);
    { std::ofstream(path_, std::ios::binary) << damaged; }
    VirtualWriter writer(clock_, link::kWriterVendorId);
    ::testing::internal::CaptureStderr();
    writer.UseStateFile(path_.string());
    const std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find(path_.string()), std::string::npos) << report;
    EXPECT_EQ(writer.chip().flash, std::vector<uint8_t>(65536, 0xFF));
    writer.chip().flash[3] = 0x42;
    OpenAndClose(writer);

    VirtualWriter again(clock_, link::kWriterVendorId);
    ASSERT_TRUE(again.LoadState(path_.string()));
    EXPECT_EQ(again.chip().flash[3], 0x42);
  }
  EXPECT_EQ(ReadText(dir_ / "writer.state.corrupt"), "not a state file");
  EXPECT_EQ(ReadText(dir_ / "writer.state.corrupt-1"), "a second bad one");
  EXPECT_EQ(Entries(), 3u);
}

TEST_F(StateFile, EmptyOrMissingFileStartsFreshWithoutNoise) {
  { std::ofstream(path_, std::ios::binary); }
  VirtualWriter writer(clock_, link::kWriterVendorId);
  ::testing::internal::CaptureStderr();
  writer.UseStateFile(path_.string());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(Entries(), 1u);
}

TEST_F(StateFile, FifoOrDeviceIsNeitherWaitedOnNorReplaced) {
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  for (const std::string& path : {path_.string(), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    VirtualWriter writer(clock_, link::kWriterVendorId);
    ::testing::internal::CaptureStderr();
    writer.UseStateFile(path);  // would block for ever in a plain open of the FIFO
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
    writer.chip().flash[0] = 0;
    OpenAndClose(writer);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_FALSE(S_ISREG(info.st_mode));
  }
  EXPECT_EQ(Entries(), 1u);
}

// The write dies after its first bytes, as on a full disk or a crash: the state saved before
// stays whole and no temporary file is left. The file size limit fails the real write path.
TEST_F(StateFile, SaveThatDiesPartWayKeepsTheOldState) {
  VirtualWriter writer(clock_, link::kWriterVendorId);
  writer.chip().flash[7] = 0x77;
  ASSERT_TRUE(writer.SaveState(path_.string()));
  const std::string good = ReadText(path_);

  writer.chip().flash[7] = 0x11;
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit saved = limit;
  limit.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  const bool saveOk = writer.SaveState(path_.string());
  ::testing::internal::CaptureStderr();
  OpenAndClose(writer);  // no file in use: nothing to write
  writer.UseStateFile(path_.string());
  writer.chip().flash[7] = 0x11;
  OpenAndClose(writer);
  const std::string closeReport = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(saveOk);
  EXPECT_NE(closeReport.find("cannot save"), std::string::npos) << closeReport;
  EXPECT_EQ(ReadText(path_), good);
  EXPECT_EQ(Entries(), 1u);
  VirtualWriter again(clock_, link::kWriterVendorId);
  ASSERT_TRUE(again.LoadState(path_.string()));
  EXPECT_EQ(again.chip().flash[7], 0x77);
}

}  // namespace
}  // namespace tolvarex::sim
