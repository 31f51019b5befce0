// Bounded reads: what opens, what a bound refuses before anything is read or allocated, and
// reads that meet a file that grew or shrank after the open. Built for Linux and for Windows.
#include "base/regular_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "base_test_folder.h"

namespace tolvarex::base {
namespace {

using RegularFiles = TestFolder;

TEST_F(RegularFiles, OnlyRegularFilesOpen) {
  Write("regular.bin", {1, 2, 3});
  std::filesystem::create_directory(dir_ / "folder");
  struct Case {
    std::string path;
    FileStatus status;
  };
  const Case cases[] = {
      {Path("regular.bin"), FileStatus::kOk},
      {Path("missing.bin"), FileStatus::kCannotOpen},
      {Path("folder"), FileStatus::kNotRegular},
#ifdef _WIN32
      {"NUL", FileStatus::kNotRegular},
#else
      {"/dev/null", FileStatus::kNotRegular},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const RegularFile file = RegularFile::Open(c.path);
    EXPECT_EQ(file.status(), c.status);
    EXPECT_EQ(file.is_open(), c.status == FileStatus::kOk);
    const FileContents whole = ReadRegularFile(c.path, 1024);
    EXPECT_EQ(whole.status, c.status);
    EXPECT_EQ(whole.bytes.size(), c.status == FileStatus::kOk ? 3u : 0u);
  }
  EXPECT_EQ(ReadRegularFile(Path("missing.bin"), 1024).error, std::errc::no_such_file_or_directory);
}

TEST_F(RegularFiles, TheBoundRefusesALargerFileUnread) {
  Write("ten.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  Write("empty.bin", {});
  struct Case {
    const char* name;
    uint64_t bound;
    FileStatus status;
    size_t bytes;
  };
  const Case cases[] = {
      {"ten.bin", 9, FileStatus::kTooLarge, 0},
      {"ten.bin", 10, FileStatus::kOk, 10},
      {"empty.bin", 0, FileStatus::kOk, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " bound " + std::to_string(c.bound));
    const FileContents read = ReadRegularFile(Path(c.name), c.bound);
    EXPECT_EQ(read.status, c.status);
    EXPECT_EQ(read.bytes.size(), c.bytes);
  }
  // A sparse file far larger than memory: refused from its size alone, at once. Some systems
  // (Wine on a fuller disk) will not extend a file past the free space, so the largest size the
  // file system takes counts; past 4 GiB is what a 32-bit size would get wrong.
  { std::ofstream(dir_ / "huge.bin", std::ios::binary); }
  uint64_t hugeSize = 0;
  for (const uint64_t size : {uint64_t{64} << 30, (uint64_t{4} << 30) + 1}) {
    std::error_code error;
    std::filesystem::resize_file(dir_ / "huge.bin", size, error);
    if (!error) {
      hugeSize = size;
      break;
    }
  }
  if (hugeSize == 0) GTEST_SKIP() << "this file system makes no sparse file past 4 GiB";
  EXPECT_EQ(ReadRegularFile(Path("huge.bin"), 1 << 20).status, FileStatus::kTooLarge);
  RegularFile huge = RegularFile::Open(Path("huge.bin"));
  EXPECT_EQ(huge.Size(), hugeSize);
  EXPECT_FALSE(huge.ReadRest(1 << 20).has_value());
}

TEST_F(RegularFiles, ReadsMeetTheFileAsItIsNow) {
  Write("growing.bin", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  RegularFile file = RegularFile::Open(Path("growing.bin"));
  ASSERT_TRUE(file.is_open());
  std::vector<uint8_t> head(4);
  ASSERT_TRUE(file.ReadExactly(head));
  EXPECT_EQ(head, (std::vector<uint8_t>{'0', '1', '2', '3'}));
  {
    std::ofstream(dir_ / "growing.bin", std::ios::binary | std::ios::app)
        << "more bytes after the open";
  }
  EXPECT_FALSE(file.ReadRest(30).has_value()) << "31 bytes are left: over the bound, not read";
  const auto rest = file.ReadRest(1 << 20);
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(rest->size(), 31u);
  EXPECT_EQ(rest->front(), '4');
  std::vector<uint8_t> beyond(1);
  EXPECT_FALSE(file.ReadExactly(beyond)) << "the file has ended";
}

}  // namespace
}  // namespace tolvarex::base
