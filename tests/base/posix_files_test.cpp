// What needs POSIX to show: a FIFO refused without waiting, permission bits kept, a write error
// from the kernel itself, a process killed in the middle of a replace, and the XDG folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "base/file_replace.h"
#include "base/regular_file.h"
#include "base/user_folders.h"
#include "base_test_folder.h"

namespace tolvarex::base {
namespace {

using PosixFiles = TestFolder;

TEST_F(PosixFiles, AFifoWithoutAWriterIsRefusedAtOnce) {
  const std::string fifo = Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The read runs on its own thread so that an open() that blocks cannot hang the test; the wait
  // below gives it at most two seconds.
  auto opened = std::async(std::launch::async, [&] { return ReadRegularFile(fifo, 1024).status; });
  const bool quick = opened.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  if (!quick) {
    // A writer lets the blocked open() return, so the test ends either way.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  EXPECT_TRUE(quick) << "the open waited for a writer";
  // get() blocks until the read returns, which the writer opened above guarantees even when the
  // open had blocked.
  EXPECT_EQ(opened.get(), FileStatus::kNotRegular);
}

TEST_F(PosixFiles, AReplacedFileKeepsItsModeANewOneGetsTheUmasks) {
  // The 07777 mask keeps the special bits, so 04711 also checks that the set-user-ID bit survives
  // a replace.
  for (const mode_t mode : {mode_t{0640}, mode_t{0600}, mode_t{0755}, mode_t{04711}}) {
    SCOPED_TRACE(mode);
    Write("kept.avj", {1});
    ASSERT_EQ(::chmod(Path("kept.avj").c_str(), mode), 0);
    ASSERT_TRUE(ReplaceFileContents(Path("kept.avj"), std::vector<uint8_t>{2, 3}));
    struct stat info {};
    ASSERT_EQ(::stat(Path("kept.avj").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(Read("kept.avj"), (std::vector<uint8_t>{2, 3}));
  }
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    // umask() returns the previous mask, which is put back right after the call; 027 clears group
    // write and all of others, so the expected 0640 is 0666 with those bits cleared.
    const mode_t umask = ::umask(027);
    FileWriteOps ops;
    ops.namedTemporary = named;
    const std::string fresh = Path(named ? "named.avj" : "unnamed.avj");
    // The mask is restored before any ASSERT, because a failed assertion returns at once and would
    // leave 027 in force for later tests.
    const bool made = ReplaceFileContents(fresh, std::vector<uint8_t>{1}, &ops);
    ::umask(umask);
    ASSERT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(::stat(fresh.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
  }
}

// The file size limit makes the kernel fail the write (EFBIG) where a full disk would fail it.
// In a child, so the limit ends with it.
TEST_F(PosixFiles, AWriteTheSystemRefusesKeepsTheOldFile) {
  const std::vector<uint8_t> old(100, 0x0A);
  Write("limited.avj", old);
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    // The size limit is set only in the forked child, so the test process keeps its own limit.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // SIGXFSZ is ignored so that passing the 64 KiB limit makes write fail with EFBIG instead of
    // killing the child; the 1 MiB replace is sure to pass it.
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{64 * 1024, 64 * 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      FileWriteOps ops;
      ops.namedTemporary = named;
      std::error_code error;
      // The child reports through its exit status, 0 only for a failed replace with
      // file_too_large; _exit skips gtest's exit handlers in the forked copy.
      const bool replaced = ReplaceFileContents(Path("limited.avj"),
                                                std::vector<uint8_t>(1 << 20, 0x5B), &ops, &error);
      ::_exit(!replaced && error == std::errc::file_too_large ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the replace did not fail with EFBIG";
    EXPECT_EQ(Read("limited.avj"), old);
    EXPECT_EQ(Listing(), std::set<std::string>{"limited.avj"});
  }
}

// A child replaces a large file and is killed with half of it written. The unnamed file goes
// with the process; a named one (a file system without unnamed files) stays until the next
// replace of that name, which removes it.
TEST_F(PosixFiles, AProcessKilledWhileItReplacesLeavesNoTemporary) {
  const std::vector<uint8_t> old(4096, 0x0A);
  // 32 MiB written in pieces of at most 1 MiB reaches the 16 MiB halfway mark after 16 calls, well
  // before the replace could finish.
  const std::vector<uint8_t> large(32 << 20, 0x5B);
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    Write("large.avj", old);
    // The child sends one byte once half is written; the parent's read blocks until then, and
    // returns 0 if the child ends first, because the parent closes its own write end.
    int halfway[2];
    ASSERT_EQ(::pipe(halfway), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(halfway[0]);
      size_t written = 0;
      FileWriteOps ops;
      ops.namedTemporary = named;
      ops.write = [&](int fd, const uint8_t* data, size_t size) -> long {
        // Each call is capped at 1 MiB so the child stops near half instead of after a single
        // write of the whole file.
        const long wrote = ::write(fd, data, std::min<size_t>(size, 1 << 20));
        if (wrote > 0) written += static_cast<size_t>(wrote);
        if (written >= large.size() / 2) {
          const char mark = 'h';
          (void)!::write(halfway[1], &mark, 1);
          for (;;) ::pause();  // killed here
        }
        return wrote;
      };
      (void)ReplaceFileContents(Path("large.avj"), large, &ops);
      ::_exit(3);
    }
    ::close(halfway[1]);
    char mark = 0;
    const bool reached = ::read(halfway[0], &mark, 1) == 1;
    ::close(halfway[0]);
    // While the child is paused mid-replace, the unnamed temporary must not show as a folder
    // entry.
    if (reached && !named) {
      EXPECT_EQ(Listing(), std::set<std::string>{"large.avj"}) << "the unnamed file shows";
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // reached is checked only after the kill and waitpid, so a failure never leaves the child
    // running or unreaped.
    ASSERT_TRUE(reached) << "the child ended before half of the file was written";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(Read("large.avj"), old);
    if (named) {
      // The named temporary sits beside large.avj; the next replace of that name finds its process
      // gone and removes it.
      EXPECT_EQ(Listing().size(), 2u) << "the named temporary outlives its process";
      ASSERT_TRUE(ReplaceFileContents(Path("large.avj"), old));
    }
    EXPECT_EQ(Listing(), std::set<std::string>{"large.avj"});
  }
}

// Saves the three variables in SetUp and restores them in TearDown, with nullopt standing for
// unset, so the cases that change them leave the environment as it was.
class UserFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.emplace_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kNames); ++i) Set(kNames[i], saved_[i]);
  }
  static void Set(const char* name, const std::optional<std::string>& value) {
    if (value.has_value()) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  static constexpr const char* kNames[] = {"XDG_DATA_HOME", "XDG_STATE_HOME", "HOME"};
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(UserFolders, XdgFoldersThenHomeThenNone) {
  using Folder = std::optional<std::filesystem::path>;
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    Folder data;
    Folder state;
  };
  // An absolute XDG value is used as it is; a relative or empty one falls back to HOME plus
  // .local/share or .local/state; a relative HOME, or none, gives no folder at all.
  const Case cases[] = {
      {"/srv/xdg", "/home/op", "/srv/xdg", "/srv/xdg"},
      {"relative/xdg", "/home/op", "/home/op/.local/share", "/home/op/.local/state"},
      {"", "/home/op", "/home/op/.local/share", "/home/op/.local/state"},
      {std::nullopt, "/home/op", "/home/op/.local/share", "/home/op/.local/state"},
      {std::nullopt, "relative-home", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xdg.value_or("(unset)") + " " + c.home.value_or("(unset)"));
    // Both XDG variables get the same value, so each case checks the data and state folders under
    // one rule.
    Set("XDG_DATA_HOME", c.xdg);
    Set("XDG_STATE_HOME", c.xdg);
    Set("HOME", c.home);
    EXPECT_EQ(UserDataFolder(), c.data);
    EXPECT_EQ(UserStateFolder(), c.state);
  }
}

}  // namespace
}  // namespace tolvarex::base
