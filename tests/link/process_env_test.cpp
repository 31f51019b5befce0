// The process link as separate programs meet it: the virtual writer, its state file, its fault
// plan and the trace come from the environment, and two processes meet on one writer. Each case
// runs writer_probe in a child process of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tolvarex/tolvarex.h"

namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, std::string>>;

// A child only a hang keeps past this; it is then killed and the case fails.
constexpr auto kHangLimit = std::chrono::seconds(30);

struct Child {
  pid_t pid = -1;
  int in = -1;   // its standard input
  int out = -1;  // its standard output
  int err = -1;  // its standard error
};

Child Start(const std::string& mode, const Env& env) {
  int in[2], out[2], err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execl(TVX_WRITER_PROBE, TVX_WRITER_PROBE, mode.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  return {pid, in[1], out[0], err[0]};
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  ::close(fd);
  return text;
}

// Reads one line of the child's output.
std::string ReadLine(int fd) {
  std::string line;
  for (char c; ::read(fd, &c, 1) == 1 && c != '\n';) line += c;
  return line;
}

struct Outcome {
  int code = 0;  // CheckID's
  std::string why;
  std::string err;
};

bool Reap(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::optional<Outcome> Check(const Env& env) {
  Child c = Start("check", env);
  if (c.pid < 0) return std::nullopt;
  ::close(c.in);
  // The pipes are read only once the child has gone, so a hang cannot hold the test.
  if (!Reap(c.pid)) return std::nullopt;
  const std::string out = ReadAll(c.out);
  Outcome o;
  o.err = ReadAll(c.err);
  const size_t newline = out.find('\n');
  o.code = std::atoi(out.substr(0, newline).c_str());
  if (newline != std::string::npos) o.why = out.substr(newline + 1);
  return o;
}

class ProcessEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("tvx_process_env_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // A sim writer with a state file, its locks in a folder of this test.
  Env Sim(const std::string& state) const {
    return {{"TOLVAREX_WRITER", "sim"},
            {"TOLVAREX_SIM_STATE", (dir_ / state).string()},
            {"XDG_STATE_HOME", (dir_ / "state-home").string()}};
  }
  fs::path dir_;
};

TEST_F(ProcessEnv, RefusedSetUpFailsEveryOperationWithTheReason) {
  fs::create_symlink("loop", dir_ / "loop");
  struct {
    const char* what;
    Env extra;
    std::string state;
    const char* reason;
  } const cases[] = {
      {"misspelt fault", {{"TOLVAREX_SIM_FAULTS", "refuse-comand=05.01"}}, "s1", "refuse-comand"},
      {"bad firmware text", {{"TOLVAREX_SIM_FIRMWARE", "8004000g"}}, "s2", "8004000g"},
      {"state file that cannot be read", {}, "loop", "cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Env env = Sim(c.state);
    env.insert(env.end(), c.extra.begin(), c.extra.end());
    const auto o = Check(env);
    ASSERT_TRUE(o.has_value()) << "the child hung";
    EXPECT_EQ(o->code, TVX_RESULT_NO_WRITER);
    EXPECT_NE(o->why.find(c.reason), std::string::npos) << o->why;
  }
  EXPECT_TRUE(fs::is_symlink(dir_ / "loop")) << "the unreadable state file was left alone";
  EXPECT_EQ(fs::read_symlink(dir_ / "loop"), "loop");
}

TEST_F(ProcessEnv, TraceThatIsNoRegularFileIsRefusedAtOnce) {
  const fs::path fifo = dir_ / "trace.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Env env = Sim("s");
  env.emplace_back("TOLVAREX_TRACE", fifo.string());
  const auto o = Check(env);
  ASSERT_TRUE(o.has_value()) << "the child waited on the FIFO";
  EXPECT_EQ(o->code, TVX_RESULT_SUCCESS);
  EXPECT_NE(o->err.find("not a regular file"), std::string::npos) << o->err;
}

TEST_F(ProcessEnv, SecondProcessOnABusyWriterIsToldWhoHasIt) {
  Child holder = Start("hold", Sim("shared"));
  ASSERT_GT(holder.pid, 0);
  ASSERT_EQ(ReadLine(holder.out), "held");

  const auto busy = Check(Sim("shared"));
  ASSERT_TRUE(busy.has_value());
  EXPECT_EQ(busy->code, TVX_RESULT_NO_WRITER) << "not a chip failure";
  EXPECT_NE(
      busy->why.find("writer in use by process " + std::to_string(holder.pid) + " (writer_probe)"),
      std::string::npos)
      << busy->why;
  // Another state file is another writer.
  const auto other = Check(Sim("other"));
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->code, TVX_RESULT_SUCCESS) << other->why;

  // A holder killed outright leaves no claim behind.
  ::kill(holder.pid, SIGKILL);
  ASSERT_TRUE(Reap(holder.pid));
  ::close(holder.in);
  ::close(holder.out);
  ::close(holder.err);
  const auto after = Check(Sim("shared"));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->code, TVX_RESULT_SUCCESS) << after->why;
}

}  // namespace
