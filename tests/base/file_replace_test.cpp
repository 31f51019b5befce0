// Atomic replaces: the old file or the new one, never a part, and no temporary left behind,
// whether the write fails part way or an earlier process died in the middle. Built for Linux
// and for Windows; posix_files_test.cpp has the cases that need fork, kill and file modes.
#include "base/file_replace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "base_test_folder.h"
#include "base_test_process.h"

namespace tolvarex::base {
namespace {

using FileReplace = TestFolder;

const std::string kName = "Projekt-\xC3\x84\xC3\x9F-\xE4\xB8\xAD.avj";

TEST_F(FileReplace, ANewFileAndAReplacedOne) {
  const std::vector<uint8_t> first(1000, 0x11);
  const std::vector<uint8_t> second(3000, 0x22);
  std::error_code error = std::make_error_code(std::errc::io_error);
  ASSERT_TRUE(ReplaceFileContents(Path(kName), first, nullptr, &error));
  EXPECT_FALSE(error) << "a success clears the reason";
  EXPECT_EQ(Read(kName), first);
  ASSERT_TRUE(ReplaceFileContents(Path(kName), second));
  EXPECT_EQ(Read(kName), second);
  EXPECT_EQ(Listing(), std::set<std::string>{kName});
}

// Each write path, unnamed and named, cut off after none, some and all but one of the bytes.
TEST_F(FileReplace, AWriteThatFailsPartWayKeepsTheOldFile) {
  const std::vector<uint8_t> old(5000, 0x0A);
  const std::vector<uint8_t> next(4096 * 3, 0x5B);
  Write(kName, old);
  for (const bool named : {false, true}) {
    for (const size_t passes : {size_t{0}, size_t{16}, next.size() - 1}) {
      SCOPED_TRACE(std::string(named ? "named" : "unnamed") + " temporary, cut after " +
                   std::to_string(passes));
      size_t written = 0;
      FileWriteOps failing;
      failing.namedTemporary = named;
      failing.write = [&](int fd, const uint8_t* data, size_t size) -> long {
        if (written >= passes) {
          errno = ENOSPC;
          return -1;
        }
        const size_t now = std::min(size, passes - written);
        const long wrote = WriteToDescriptor(fd, data, now);
        if (wrote > 0) written += static_cast<size_t>(wrote);
        return wrote;
      };
      std::error_code error;
      EXPECT_FALSE(ReplaceFileContents(Path(kName), next, &failing, &error));
      EXPECT_EQ(error, std::errc::no_space_on_device);
      EXPECT_EQ(written, passes);
      EXPECT_EQ(Read(kName), old);
      EXPECT_EQ(Listing(), std::set<std::string>{kName});
    }
  }
}

TEST_F(FileReplace, TargetsThatCannotBeReplaced) {
  std::filesystem::create_directory(dir_ / "folder");
  std::filesystem::create_directory(dir_ / "folder" / "inside");
  const std::vector<uint8_t> bytes{1, 2, 3};
  struct Case {
    std::string path;
    std::errc reason;
  };
  const Case cases[] = {
      {Path("no-such-folder") + "/x.avj", std::errc::no_such_file_or_directory},
      {Path("folder") + "/", std::errc::invalid_argument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::error_code error;
    EXPECT_FALSE(ReplaceFileContents(c.path, bytes, nullptr, &error));
    EXPECT_EQ(error, c.reason) << error.message();
  }
  // A folder in the target's place stays a folder, and no temporary is left beside it.
  EXPECT_FALSE(ReplaceFileContents(Path("folder"), bytes));
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "folder" / "inside"));
  EXPECT_EQ(Listing(), std::set<std::string>{"folder"});
}

// Temporaries whose process is gone are what a kill left; those of a live process, of another
// name or of another form are not this replace's to remove.
TEST_F(FileReplace, OrphanedTemporariesOfTheNameAreRemoved) {
  const uint64_t gone = GoneProcess();
  const uint64_t self = CurrentProcess();
  const std::string orphan = TemporaryName(kName, gone, 7);
  const std::string live = TemporaryName(kName, self, 999999);
  const std::string otherName = TemporaryName("other.avj", gone, 7);
  const std::string otherForm = "." + kName + ".tmp" + std::to_string(gone);
  for (const std::string& name : {orphan, live, otherName, otherForm}) Write(name, {1});
  std::vector<std::string> kept{kName, live, otherName, otherForm};
  if (const auto parent = LiveParentProcess()) {
    kept.push_back(TemporaryName(kName, *parent, 7));
    Write(kept.back(), {1});
  }
  ASSERT_TRUE(ReplaceFileContents(Path(kName), std::vector<uint8_t>{9}));
  EXPECT_EQ(Listing(), std::set<std::string>(kept.begin(), kept.end()));
}

TEST(TemporaryNames, OwnerIsReadOnlyFromThisNamesTemporaries) {
  struct Case {
    const char* entry;
    std::optional<uint64_t> owner;
  };
  const Case cases[] = {
      {".a.avj.tmp1234_5", 1234},
      {".a.avj.tmp0_0", 0},
      {"a.avj.tmp1234_5", std::nullopt},       // not hidden: not ours
      {".a.avj.bak.tmp1234_5", std::nullopt},  // a temporary of a.avj.bak
      {".a.avj.tmp1234", std::nullopt},
      {".a.avj.tmp1234_", std::nullopt},
      {".a.avj.tmp_5", std::nullopt},
      {".a.avj.tmp12x4_5", std::nullopt},
      {".a.avj.tmp1234_5x", std::nullopt},
      {".a.avj.tmp99999999999999999999_5", std::nullopt},
      {".b.avj.tmp1234_5", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TemporaryOwner(c.entry, "a.avj"), c.owner) << c.entry;
  }
  EXPECT_EQ(TemporaryOwner(TemporaryName("a.avj", 77, 3), "a.avj"), 77u);
}

}  // namespace
}  // namespace tolvarex::base
